#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (and AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for SECONDS (default 20) from its seed corpus in fuzz/corpus/.
# New inputs go to a scratch copy, never into the source tree; a crash fails the run and
# leaves its input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
targets=(zip_layout zip_entries zip_table ini_file)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAV_SANITIZE=ON -DZAV_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"
mkdir -p build-fuzz/crashes
for target in "${targets[@]}"; do
  scratch="build-fuzz/corpus/$target"
  rm -rf "$scratch" && mkdir -p "$scratch"
  echo "fuzz_$target: ${seconds} s"
  build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="build-fuzz/crashes/$target-" "$scratch" "fuzz/corpus/$target" 2>&1 | tail -n 3
done
