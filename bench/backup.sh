#!/bin/sh
# Backup benchmark: 100,000 small files, then 1.5 GB of database-like files, each
# backed up through the engine and with `zip -9 -r -q` on the same data; then the
# engine's archive is restored through the restore engine and with `unzip -q`.
#   bench/backup.sh [SMALL_COUNT [DATABASE_MB]]
# BUILD (default build-bench) is the build directory; BACKUP_BENCH and RESTORE_BENCH
# may name already built programs; WORK the scratch directory (default: mktemp).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SMALL=${1:-100000}
DATABASE_MB=${2:-1536}

if [ -z "${BACKUP_BENCH:-}" ]; then
    BUILD=${BUILD:-$ROOT/build-bench}
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" --target backup_bench >/dev/null
    BACKUP_BENCH=$BUILD/bench/backup_bench
fi
if [ -z "${RESTORE_BENCH:-}" ]; then
    BUILD=${BUILD:-$ROOT/build-bench}
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" --target restore_bench >/dev/null
    RESTORE_BENCH=$BUILD/tests/restore/restore_bench
fi
WORK=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/backupbench.XXXXXX")}
trap 'rm -rf "$WORK"' EXIT

# zip's figures with the same units as the engine's (peak memory of the child).
zip_figures() {
    python3 - "$1" "$2" <<'PY'
import os, resource, subprocess, sys, time
data, archive = sys.argv[1], sys.argv[2]
files = sum(len(f) for _, _, f in os.walk(data))
size = sum(os.path.getsize(os.path.join(d, n)) for d, _, f in os.walk(data) for n in f) / 1048576
start = time.monotonic()
subprocess.run(["zip", "-9", "-r", "-q", archive, "."], cwd=data, check=True)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print("zip -9: %d files, %.1f MB in %.2f s: %.1f files/s, %.1f MB/s, peak memory %.1f MB, archive %.1f MB"
      % (files, size, seconds, files / seconds, size / seconds, peak, os.path.getsize(archive) / 1048576))
PY
}

# unzip's figures on the engine's archive.
unzip_figures() {
    python3 - "$1" "$2" <<'PY'
import os, resource, subprocess, sys, time
archive, target = sys.argv[1], sys.argv[2]
start = time.monotonic()
subprocess.run(["unzip", "-q", archive, "-d", target], check=True)
seconds = time.monotonic() - start
files = sum(len(f) for _, _, f in os.walk(target))
size = sum(os.path.getsize(os.path.join(d, n)) for d, _, f in os.walk(target) for n in f) / 1048576
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print("unzip: %d files, %.1f MB in %.2f s: %.1f files/s, %.1f MB/s, peak memory %.1f MB"
      % (files, size, seconds, files / seconds, size / seconds, peak))
PY
}

run_case() {
    name=$1
    echo "== $name"
    "$RESTORE_BENCH" marker "$WORK/$name"   # makes the data a restorable folder
    "$BACKUP_BENCH" backup "$WORK/$name" "$WORK/$name-engine.zip"
    zip_figures "$WORK/$name" "$WORK/$name-zip.zip"
    rm -f "$WORK/$name-zip.zip"
    "$RESTORE_BENCH" restore "$WORK/$name-engine.zip" "$WORK/$name-restored"
    rm -rf "$WORK/$name-restored"
    unzip_figures "$WORK/$name-engine.zip" "$WORK/$name-unzipped"
    rm -rf "$WORK/$name-unzipped" "$WORK/$name-engine.zip"
}

"$BACKUP_BENCH" small "$WORK/small" "$SMALL"
run_case small
rm -rf "$WORK/small"

"$BACKUP_BENCH" database "$WORK/database" "$DATABASE_MB"
run_case database
