#!/usr/bin/env bash
# The code's style (.clang-format) on every C and C++ file the repository tracks.
#   scripts/format.sh           rewrites the files that differ
#   scripts/format.sh --check   lists them and fails, changing nothing (.ci/run)
#   scripts/format.sh FILE...   rewrites just those files
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$FORMAT" >/dev/null || { echo "clang-format is missing: scripts/install-deps.sh --tests" >&2; exit 1; }

CHECK=0
[ "${1:-}" = "--check" ] && { CHECK=1; shift; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' | grep -v '^tests/data/')
fi

if [ "$CHECK" = 1 ]; then
  # Each file that differs prints its name; the files are checked in parallel.
  mapfile -t different < <(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -I{} \
    sh -c '"$0" --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' "$FORMAT" {})
  if [ ${#different[@]} -gt 0 ]; then
    printf 'not in the code style (scripts/format.sh rewrites them):\n' >&2
    printf '  %s\n' "${different[@]}" >&2
    exit 1
  fi
  exit 0
fi
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 "$FORMAT" -i
