#!/bin/sh
# Online send benchmark: the service library's upload of an archive (default 1.5 GB)
# to a loopback Apache WebDAV server over HTTPS, beside `curl -T` of the same file.
#   bench/online.sh [ARCHIVE_MB]
# BUILD (default build-bench) is the build directory.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target online_bench >/dev/null
exec "$BUILD/bench/online_bench" "${1:-1536}"
