#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and the test-only fault points, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# --windows: the 32-bit Windows build (scripts/build-windows.sh) and its tests under Wine,
# in a private prefix of the build tree.
if [ "${1:-}" = "--windows" ]; then
  BUILD_TYPE=Debug ZAV_FAULT_POINTS=ON ./scripts/build-windows.sh
  export WINEPREFIX="$PWD/build-windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
  wineserver -p 2>/dev/null || true   # a server already running for this prefix serves as well
  trap 'wineserver -k' EXIT
  wine wineboot >/dev/null 2>&1
  cd build-windows && ctest --output-on-failure -j "$(nproc)"
  exit
fi
./scripts/install-deps.sh --tests
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAV_SANITIZE=ON -DZAV_FAULT_POINTS=ON >/dev/null
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
(cd build-test && ctest --output-on-failure -j "$(nproc)")
# The readers of outside input under libFuzzer for a bounded time (ZAV_FUZZ_SECONDS each, 0 skips).
[ "${ZAV_FUZZ_SECONDS:-20}" = 0 ] || ./scripts/fuzz.sh "${ZAV_FUZZ_SECONDS:-20}"
