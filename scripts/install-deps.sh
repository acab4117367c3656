#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are missing.
set -euo pipefail
PACKAGES=(build-essential cmake ninja-build pkg-config libzip-dev zlib1g-dev libdeflate-dev zipcmp zipmerge ziptool
  qt6-base-dev libsqlite3-dev libcurl4-openssl-dev libpugixml-dev libssl-dev libgtest-dev
  zip unzip p7zip-full fonts-dejavu-core xdg-utils apache2 apache2-utils openssl
  python3 xvfb xdotool imagemagick chromium libxcb-cursor0 desktop-file-utils)   # the desktop tests: X server, input, pictures, browser
PACKAGES+=(clang libclang-rt-14-dev)   # the fuzz targets under libFuzzer (scripts/fuzz.sh)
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
