#!/usr/bin/env bash
# Builds the project in Release into build/ and runs the host program `zav` with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zav >/dev/null
exec ./build/apps/zav/zav "$@"
