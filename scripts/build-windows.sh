#!/usr/bin/env bash
# The 32-bit Windows build: cross toolchain and Wine from Debian's packages when missing,
# the third-party libraries from their Debian source packages (once, into
# build-windows/third-party, or ZAV_WINDOWS_THIRD_PARTY), then the project with cmake/mingw-i686.cmake.
# Options: --no-build (toolchain and libraries only). BUILD_TYPE (Release) and
# ZAV_FAULT_POINTS (OFF) choose the kind of build; the test run sets both.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${ZAV_WINDOWS_BUILD_DIR:-$ROOT/build-windows}
THIRD=${ZAV_WINDOWS_THIRD_PARTY:-$OUT/third-party}  # a cache several build trees may share
PREFIX=$THIRD/prefix
TRIPLET=i686-w64-mingw32
JOBS=${JOBS:-6}

# The source packages, by the exact version built (Debian 12).
SOURCES=(
  googletest=1.12.1-0.2
  libdeflate=1.14-1
  pugixml=1.13-0.2
  sqlite3=3.40.1-2+deb12u2
  libzip=1.7.3-1
)

BUILD_PROJECT=1
for arg in "$@"; do
  case "$arg" in
    --no-build) BUILD_PROJECT=0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

install_toolchain() {
  local missing=()
  for p in g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386 dpkg-dev; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt with a private sources list and state: the system's own apt is left as it is.
APT_DIR=$THIRD/apt
private_apt() {
  local sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)  # the cache belongs to root, not to _apt
  apt-get "${sandbox[@]}" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APT_DIR/parts" \
    -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" -o Debug::NoLocking=1 "$@"
}

prepare_private_apt() {
  [ -f "$APT_DIR/ready" ] && return 0
  mkdir -p "$APT_DIR/parts" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  local found=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'deb.debian.org\|debian' "$f" || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" > "$APT_DIR/parts/$(basename "$f")"
    found=1
  done
  if [ $found -eq 0 ] && [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$APT_DIR/parts/debian-src.list"
  fi
  private_apt update -qq
  touch "$APT_DIR/ready"
}

# Unpacks one source package into $THIRD/src/NAME (apt checks what it fetches).
fetch_source() {
  local spec=$1 name=${1%%=*}
  [ -d "$THIRD/src/$name" ] && return 0
  prepare_private_apt
  local work=$THIRD/fetch-$name
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && private_apt source -qq "$spec" >/dev/null)
  local dir
  dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
  mkdir -p "$THIRD/src"
  mv "$dir" "$THIRD/src/$name"
  rm -rf "$work"
}

cmake_cross() {  # source build-dir [options...]
  local src=$1 bld=$2
  shift 2
  cmake -Wno-dev -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$bld" -j "$JOBS" >/dev/null
  cmake --install "$bld" >/dev/null
}

build_googletest() {
  cmake_cross "$THIRD/src/googletest" "$THIRD/build/googletest" -Dgtest_force_shared_crt=ON -DBUILD_GMOCK=ON
}

build_libdeflate() {
  local src=$THIRD/src/libdeflate
  make -C "$src" -j "$JOBS" CC=$TRIPLET-gcc-posix AR=$TRIPLET-ar libdeflatestatic.lib >/dev/null
  mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  cp "$src/libdeflatestatic.lib" "$PREFIX/lib/libdeflate.a"
  cp "$src/libdeflate.h" "$PREFIX/include/"
  cat > "$PREFIX/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$PREFIX
Name: libdeflate
Description: fast DEFLATE (static, for Windows)
Version: 1.14
Libs: -L\${prefix}/lib -ldeflate
Cflags: -I\${prefix}/include
EOF
}

build_pugixml() {
  cmake_cross "$THIRD/src/pugixml" "$THIRD/build/pugixml" -DPUGIXML_BUILD_TESTS=OFF
}

build_sqlite3() {
  local src=$THIRD/src/sqlite3 bld=$THIRD/build/sqlite3
  mkdir -p "$bld"
  (cd "$src" && { [ -f sqlite3.c ] || { ./configure --disable-tcl >/dev/null && make sqlite3.c >/dev/null; }; })
  $TRIPLET-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$src/sqlite3.c" -o "$bld/sqlite3.o"
  $TRIPLET-ar rcs "$PREFIX/lib/libsqlite3.a" "$bld/sqlite3.o"
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp "$src/sqlite3.h" "$PREFIX/include/"
  cat > "$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
Name: SQLite
Description: SQL database engine (static, for Windows)
Version: 3.40.1
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

build_libzip() {
  cmake_cross "$THIRD/src/libzip" "$THIRD/build/libzip" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_LIBRARY=/usr/$TRIPLET/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$TRIPLET/include
  # A static libzip: its users define ZIP_STATIC and link CNG.
  sed -i -e 's/^Cflags: \(.*\)$/Cflags: \1 -DZIP_STATIC/' -e 's/^Libs: \(.*\)$/Libs: \1 -lbcrypt -lz/' \
    "$PREFIX/lib/pkgconfig/libzip.pc"
}

build_third_party() {
  mkdir -p "$THIRD" "$PREFIX/lib/pkgconfig"
  for spec in "${SOURCES[@]}"; do
    local name=${spec%%=*}
    [ -f "$THIRD/built-$spec" ] && continue
    echo "-- third-party: $spec"
    fetch_source "$spec"
    "build_${name}"
    touch "$THIRD/built-$spec"
  done
}

install_toolchain
build_third_party
[ $BUILD_PROJECT -eq 1 ] || exit 0

cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DZAV_WINDOWS_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DZAV_FAULT_POINTS="${ZAV_FAULT_POINTS:-OFF}" >/dev/null
cmake --build "$OUT" -j "$JOBS"
