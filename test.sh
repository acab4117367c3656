#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and the test-only fault points, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# --windows: the 32-bit Windows build (scripts/build-windows.sh) and its tests under Wine,
# in a private prefix of the build tree.
if [ "${1:-}" = "--windows" ]; then
  BUILD_TYPE=Debug ZAV_FAULT_POINTS=ON ./scripts/build-windows.sh
  export WINEPREFIX="$PWD/build-windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A new prefix is made first and its server let go, so every run starts as a later one does
  # (the first run's window tests found no window while the new prefix was still settling).
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w 2>/dev/null || true
  fi
  wineserver -p 2>/dev/null || true   # a server already running for this prefix serves as well
  # The window tests need an X server: a private one when none is given. Wine draws the
  # windows' frames itself, as Windows does, instead of leaving them to a window manager.
  XVFB_PID=
  if [ -z "${DISPLAY:-}" ]; then
    exec 3> "$WINEPREFIX/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$WINEPREFIX/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$WINEPREFIX/display")"
  fi
  trap 'wineserver -k; [ -z "$XVFB_PID" ] || kill "$XVFB_PID"' EXIT
  wine wineboot >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A test failing once under Wine is run once more (the HTTP tests against the loopback Apache
  # have failed once on a first run with WinHTTP error 12152 and passed again): a second failure fails.
  cd build-windows && ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2
  exit
fi
./scripts/install-deps.sh --tests
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAV_SANITIZE=ON -DZAV_FAULT_POINTS=ON >/dev/null
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
(cd build-test && ctest --output-on-failure -j "$(nproc)")
# The readers of outside input under libFuzzer for a bounded time (ZAV_FUZZ_SECONDS each, 0 skips).
[ "${ZAV_FUZZ_SECONDS:-20}" = 0 ] || ./scripts/fuzz.sh "${ZAV_FUZZ_SECONDS:-20}"
