#!/usr/bin/env bash
# Makes the SDK the Windows client is cross-built against, in a cache folder:
#   $CACHE/qt6   static Qt 6.4.2 for MinGW-w64 (Core, Gui, Widgets, Network
#                with Schannel, Test), unpacked from the archive named by
#                PELORIN_WIN_SDK, or built from Debian's qt6-base source
#                package with --qt-from-source (about an hour on 2 cores);
#   $CACHE/deps  Crypto++, SQLite, libsodium, libcurl (Schannel) and
#                GoogleTest, cross-built from their Debian source packages.
# Every step is done once: a stamp file marks a finished one, a half-done
# step is started again from scratch. Prints the cache folder on success.
#
# usage: scripts/windows-sdk.sh [--qt-from-source] [--check]
#   --check  only says whether a complete SDK is in the cache (exit 0 or 1)
# environment: PELORIN_WIN_SDK (archive), PELORIN_WIN_CACHE (cache folder),
#   PELORIN_WIN_REDUCED=1 (only SQLite and GoogleTest beside Qt)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CACHE=${PELORIN_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelorin-win}
QT=$CACHE/qt6
DEPS=$CACHE/deps
STAMPS=$CACHE/stamps
HOST=x86_64-w64-mingw32
TOOLCHAIN=$ROOT/cmake/mingw-w64-toolchain.cmake
JOBS=${PELORIN_JOBS:-$(nproc)}
LIBS=(cryptopp sqlite3 libsodium curl googletest)
# The reduced SDK (PELORIN_WIN_REDUCED=1) leaves out the libraries that take
# longest to cross-build (Crypto++, libsodium, libcurl: about 45 min on 2
# busy cores); enough for the settings store and the Windows backends.
[[ ${PELORIN_WIN_REDUCED:-0} == 1 ]] && LIBS=(sqlite3 googletest)
# The Debian source package of each library.
declare -A SOURCE=([cryptopp]=libcrypto++ [sqlite3]=sqlite3 [libsodium]=libsodium [curl]=curl
  [googletest]=googletest)

log() { printf '== windows-sdk: %s\n' "$*" >&2; }
die() {
  printf 'windows-sdk: %s\n' "$*" >&2
  exit 1
}
as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

complete() {
  [[ -f $STAMPS/qt6 && -f $QT/lib/cmake/Qt6/Qt6Config.cmake ]] || return 1
  local lib
  for lib in "${LIBS[@]}"; do [[ -f $STAMPS/$lib ]] || return 1; done
}

# Runs one step and says how long it took.
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  log "$name took $((SECONDS - start)) s"
}

install_packages() {
  local missing=() p
  while read -r p; do
    [[ -z $p || $p == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done <"$ROOT/scripts/packages-windows.txt"
  ((${#missing[@]} == 0)) && return 0
  log "installing ${missing[*]}"
  as_root apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get source needs a deb-src entry for the mirror the machine already uses.
enable_sources() {
  apt-get source --print-uris -qq zlib >/dev/null 2>&1 && return 0
  log "adding deb-src entries for the configured mirror"
  local list=/etc/apt/sources.list.d/debian.sources
  if [[ -f $list ]]; then
    sed 's/^Types: deb$/Types: deb-src/' "$list" | as_root tee /etc/apt/sources.list.d/pelorin-src.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/pelorin-src.list >/dev/null
  fi
  as_root apt-get update -qq >&2
}

# Fetches and unpacks a Debian source package (with Debian's patches applied)
# into a fresh folder; prints the unpacked tree.
fetch_source() {
  local pkg=$1 dir=$CACHE/src/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$pkg" >/dev/null 2>&1) || die "apt-get source $pkg failed"
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

unpack_qt() {
  local archive=$1 tmp=$CACHE/qt6.partial
  [[ -f $archive ]] || die "PELORIN_WIN_SDK names $archive, which is not there"
  rm -rf "$tmp" "$QT"
  mkdir -p "$tmp"
  tar -xJf "$archive" -C "$tmp" || { rm -rf "$tmp"; die "$archive is not a readable .tar.xz"; }
  [[ -f $tmp/qt6/lib/cmake/Qt6/Qt6Config.cmake && -f $tmp/qt6/lib/libQt6Core.a &&
    -f $tmp/qt6/plugins/platforms/libqwindows.a ]] ||
    { rm -rf "$tmp"; die "$archive holds no static Qt 6 for Windows (qt6/lib/cmake/Qt6, libQt6Core.a, the windows platform plugin)"; }
  mv "$tmp/qt6" "$QT"
  rm -rf "$tmp"
}

# The same Qt as the prebuilt archive, from Debian's qt6-base source package,
# with this machine's Qt 6.4.2 as the host tools.
build_qt() {
  local src build=$CACHE/src/qt6-build
  as_root apt-get install -y -qq --no-install-recommends qt6-base-dev qt6-base-dev-tools >/dev/null
  src=$(fetch_source qt6-base)
  rm -rf "$build" "$QT"
  mkdir -p "$build"
  (cd "$build" && "$src/configure" -release -static -prefix "$QT" -xplatform win32-g++ \
    -qt-host-path /usr -nomake examples -nomake tests -no-opengl -no-dbus -no-icu \
    -no-feature-sql -no-feature-printsupport -no-feature-tabletevent \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -schannel -no-openssl \
    -- -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -G Ninja)
  cmake --build "$build" --parallel "$JOBS"
  cmake --install "$build"
  rm -rf "$build" "$CACHE/src/qt6-base"
}

build_cryptopp() {
  local src
  src=$(fetch_source "${SOURCE[cryptopp]}")
  make -C "$src" -s -j "$JOBS" static CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib \
    CXXFLAGS="-DNDEBUG -O2 -pipe" >/dev/null
  mkdir -p "$DEPS/include/cryptopp" "$DEPS/lib"
  cp "$src"/*.h "$DEPS/include/cryptopp/"
  cp "$(find "$src" -maxdepth 1 -name 'lib*.a' | head -n 1)" "$DEPS/lib/libcryptopp.a"
}

# The amalgamation is generated with the host's tools, then cross-compiled.
build_sqlite3() {
  local src
  src=$(fetch_source sqlite3)
  (cd "$src" && ./configure -q --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$DEPS/include" "$DEPS/lib"
  $HOST-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$src/sqlite3.c" \
    -o "$src/sqlite3.o"
  rm -f "$DEPS/lib/libsqlite3.a"
  $HOST-ar rcs "$DEPS/lib/libsqlite3.a" "$src/sqlite3.o"
  cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$DEPS/include/"
}

build_libsodium() {
  local src
  src=$(fetch_source libsodium)
  # The source package carries no generated configure script.
  (cd "$src" && { [[ -x configure ]] || autoreconf -fi >/dev/null 2>&1; } && ./configure -q --host=$HOST --prefix="$DEPS" --disable-shared --enable-static \
    --disable-dependency-tracking CC=$HOST-gcc-posix >/dev/null &&
    make -s -j "$JOBS" >/dev/null && make -s install >/dev/null)
}

# Schannel: TLS from Windows itself, nothing more to carry; HTTP and HTTPS
# only. Debian's source package ends with the patches that rename the library
# for its GnuTLS and NSS flavours (libcurl-gnutls); they are taken back off, as
# debian/rules does for the plain libcurl.
build_curl() {
  local src
  src=$(fetch_source curl)
  (cd "$src" && patch -R -s -p1 <debian/patches/99_nss.patch &&
    patch -R -s -p1 <debian/patches/90_gnutls.patch && autoreconf -fi >/dev/null 2>&1 &&
    ./configure -q --host=$HOST --prefix="$DEPS" --disable-shared --enable-static \
      --with-schannel --without-openssl --without-zlib --without-brotli --without-zstd \
      --without-libpsl --without-libidn2 --without-nghttp2 --without-librtmp --without-libssh2 \
      --disable-ldap --disable-ldaps --disable-dict --disable-file --disable-ftp \
      --disable-gopher --disable-imap --disable-mqtt --disable-pop3 --disable-rtsp \
      --disable-smb --disable-smtp --disable-telnet --disable-tftp --disable-manual \
      --disable-dependency-tracking CC=$HOST-gcc-posix >/dev/null &&
    make -s -C lib -j "$JOBS" >/dev/null && make -s -C lib install >/dev/null &&
    make -s -C include install >/dev/null)
}

build_googletest() {
  local src
  src=$(fetch_source googletest)
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$src/build" -j "$JOBS" >/dev/null
  cmake --install "$src/build" >/dev/null
}

main() {
  local from_source=0
  case ${1:-} in
  --check) complete && exit 0 || exit 1 ;;
  --qt-from-source) from_source=1 ;;
  "") ;;
  *) die "unknown option $1 (usage: scripts/windows-sdk.sh [--qt-from-source] [--check])" ;;
  esac
  mkdir -p "$CACHE" "$STAMPS"
  timed packages install_packages
  if [[ ! -f $STAMPS/qt6 ]]; then
    if [[ -n ${PELORIN_WIN_SDK:-} ]]; then
      timed "unpacking Qt" unpack_qt "$PELORIN_WIN_SDK"
    elif ((from_source)); then
      enable_sources
      timed "building Qt from source" build_qt
    else
      die "no Qt for Windows in $CACHE: set PELORIN_WIN_SDK to a prebuilt archive (../shared/win-sdk/qt6.4.2-mingw64-static.tar.xz) or run scripts/windows-sdk.sh --qt-from-source (about an hour)"
    fi
    touch "$STAMPS/qt6"
  fi
  local lib
  for lib in "${LIBS[@]}"; do
    [[ -f $STAMPS/$lib ]] && continue
    enable_sources
    log "cross-building $lib"
    timed "$lib" "build_$lib"
    rm -rf "${CACHE:?}/src/${SOURCE[$lib]}"
    touch "$STAMPS/$lib"
  done
  # Standalone Asio is header-only: the host's headers serve both builds.
  if [[ ! -e $DEPS/include/asio.hpp ]]; then
    mkdir -p "$DEPS/include"
    cp -r /usr/include/asio /usr/include/asio.hpp "$DEPS/include/"
  fi
  echo "$CACHE"
}

main "$@"
