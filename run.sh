#!/usr/bin/env bash
# Builds the project in Release into build/ and runs the host program `zav` with the given arguments.
# It builds what zav loads at run time too: the online service library (libDERUzIZO.so,
# which `backup --online` and `send` load), beside the component in build/libs.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zav DERUzIZO >/dev/null
exec ./build/apps/zav/zav "$@"
