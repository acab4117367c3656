#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and the test-only fault points, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAV_SANITIZE=ON -DZAV_FAULT_POINTS=ON >/dev/null
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
cd build-test && ctest --output-on-failure -j "$(nproc)"
