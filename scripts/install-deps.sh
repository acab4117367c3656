#!/usr/bin/env bash
# Installs the Debian packages that are missing: those that build and run the program
# (what ./run.sh needs), and with --tests also those only the tests use (what ./test.sh adds),
# with --bench the benchmark's peers (what bench/run.sh adds).
#   scripts/install-deps.sh [--tests | --bench]
set -euo pipefail
# Build: compiler, CMake and Ninja, the libraries the layers and the online service
# library link, and GoogleTest (configuring the build also configures the test programs).
# Run: the dialogs' font, the desktop's xcb cursor library (Qt's X11 platform), and xdg-open
# (the backup report in the browser).
BUILD_AND_RUN=(build-essential cmake ninja-build pkg-config libzip-dev zlib1g-dev libdeflate-dev
  qt6-base-dev libsqlite3-dev libcurl4-openssl-dev libpugixml-dev libssl-dev libgtest-dev libsystemd-dev
  fonts-dejavu-core libxcb-cursor0 xdg-utils qt6-translations-l10n)
# Tests: other archivers to read our archives, a WebDAV Apache with its certificate and
# users, Python for the scripts, and the desktop tests' X server, input, pictures, browser
# and desktop-entry check; clang and its runtime for the fuzz targets under libFuzzer (scripts/fuzz.sh),
# clang-format for the style check (scripts/format.sh);
# strace to inject I/O errors into the system calls of a backup.
TESTS=(zip unzip p7zip-full apache2 apache2-utils openssl python3 faketime strace
  xvfb xdotool imagemagick chromium desktop-file-utils clang libclang-rt-14-dev clang-format)
# The benchmark's peers: tar piped to pigz, zip and unzip.
BENCH=(pigz zip unzip)

PACKAGES=("${BUILD_AND_RUN[@]}")
case "${1:-}" in
  --tests) PACKAGES+=("${TESTS[@]}") ;;
  --bench) PACKAGES+=("${BENCH[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests | --bench]" >&2; exit 2 ;;
esac
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
