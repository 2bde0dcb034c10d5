#!/usr/bin/env bash
# The Windows half of dev.sh: cross-builds the client against the SDK of
# scripts/windows-sdk.sh into build-win/ and runs its tests under Wine.
#   scripts/windows-build.sh build [TARGET...]  build-win/pelorin-cli.exe (and
#                                               pelorin.exe once it builds)
#   scripts/windows-build.sh test [CTEST ARGS]  the Windows test programs
#   scripts/windows-build.sh available          exit 0 when an SDK is at hand
# PELORIN_WIN_REDUCED=1: the reduced half, which fits beside the Linux half
# in CI from an empty SDK cache: no Crypto++, libsodium or libcurl, so no
# programs, only the tests of the settings store and the Windows backends
# (win_core_common, win_registry, win_platform, win_single_instance), in
# build-win-reduced/.
# A missing or broken SDK, or a failing build, stops with a message and
# leaves no executable in build-win/ (the last good ones are removed too).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
REDUCED=${PELORIN_WIN_REDUCED:-0}
if [[ $REDUCED == 1 ]]; then
  WIN_BUILD=${PELORIN_WIN_BUILD:-$ROOT/build-win-reduced}
else
  WIN_BUILD=${PELORIN_WIN_BUILD:-$ROOT/build-win}
fi
JOBS=${PELORIN_JOBS:-$(nproc)}
PROGRAMS=(pelorin-cli pelorin)

log() { printf '== %s\n' "$*" >&2; }

available() {
  [[ -n ${PELORIN_WIN_SDK:-} ]] || "$ROOT/scripts/windows-sdk.sh" --check
}

configure() {
  local cache=$1 launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  [[ -f $WIN_BUILD/build.ninja ]] && return 0
  if ! cmake -S "$ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-toolchain.cmake" \
    -DCMAKE_PREFIX_PATH="$cache/qt6;$cache/deps" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DPELORIN_LINUX_BUILD="${PELORIN_BUILD:-$ROOT/build}" \
    -DPELORIN_WIN_REDUCED="$([[ $REDUCED == 1 ]] && echo ON || echo OFF)" \
    >"$WIN_BUILD/configure.log" 2>&1; then
    rm -f "$WIN_BUILD/CMakeCache.txt"
    tail -n 20 "$WIN_BUILD/configure.log" >&2
    log "the Windows build could not be configured against the SDK in $cache (log: $WIN_BUILD/configure.log)"
    return 1
  fi
}

# Builds the targets; the programs are put in place only when the whole
# build succeeded, each checked to be a Windows executable.
cmd_build() {
  local cache p
  for p in "${PROGRAMS[@]}"; do rm -f "$WIN_BUILD/$p.exe"; done
  if ! cache=$("$ROOT/scripts/windows-sdk.sh"); then
    log "no Windows build: the SDK is missing or broken (see above)"
    return 1
  fi
  mkdir -p "$WIN_BUILD"
  configure "$cache"
  log "cross-building in $WIN_BUILD"
  if ! cmake --build "$WIN_BUILD" -j "$JOBS" --target "${PROGRAMS[@]}" "$@"; then
    log "the Windows build failed; no executable was put in $WIN_BUILD"
    return 1
  fi
  for p in "${PROGRAMS[@]}"; do
    local built
    built=$(find "$WIN_BUILD/src" -name "$p.exe" -type f | head -n 1)
    if [[ -z $built || $(head -c 2 "$built") != MZ ]]; then
      log "$p.exe is missing or no Windows program"
      return 1
    fi
    x86_64-w64-mingw32-strip -o "$WIN_BUILD/$p.exe.partial" "$built"
    mv "$WIN_BUILD/$p.exe.partial" "$WIN_BUILD/$p.exe"
    log "$WIN_BUILD/$p.exe ($(stat -c %s "$WIN_BUILD/$p.exe") bytes)"
  done
}

# The programs run as on the Korean Windows they are made for: Wine in a
# Korean locale (code page 949 for the programs and for cmd, which reads
# "_del.bat" in it; file names stay UTF-8 on the Linux side). The locale is
# compiled into the build folder, so nothing on the machine changes.
korean_locale() {
  export LOCPATH=$WIN_BUILD/locale
  if [[ ! -d $LOCPATH/ko_KR.UTF-8 ]]; then
    mkdir -p "$LOCPATH"
    localedef -i ko_KR -f UTF-8 "$LOCPATH/ko_KR.UTF-8" ||
      { log "cannot compile the ko_KR.UTF-8 locale (Debian package locales)"; return 1; }
  fi
  export LC_ALL=ko_KR.UTF-8 2>/dev/null # (bash itself does not see LOCPATH)
}

# One Wine prefix for the build's tests, made once (wineboot takes a while).
wine_prefix() {
  korean_locale
  # No menu builder: it opens every saved shell link, and would put menu
  # entries for them on this machine.
  export WINEPREFIX=$WIN_BUILD/wine WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
  [[ -f $WINEPREFIX/system.reg ]] && return 0
  log "making the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
}

cmd_test() {
  local targets cache
  if [[ $REDUCED == 1 ]]; then
    cache=$("$ROOT/scripts/windows-sdk.sh") || { log "no Windows build: the SDK is missing or broken (see above)"; return 1; }
    mkdir -p "$WIN_BUILD"
    configure "$cache"
    targets="win_core_common win_registry win_platform win_single_instance"
  else
    cmd_build
    # Everything the build holds: the test programs, the lifecycle's twin
    # programs, the benchmark.
    targets=all
  fi
  # shellcheck disable=SC2086
  cmake --build "$WIN_BUILD" -j "$JOBS" --target $targets
  wine_prefix
  log "running the Windows tests under Wine"
  # Windows programs that make windows need a display: Xvfb when none is set.
  if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
    xvfb-run -a ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" "$@"
  else
    ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" "$@"
  fi
}

case ${1:-} in
build) shift; cmd_build "$@" ;;
test) shift; cmd_test "$@" ;;
available) available ;;
*) echo "usage: scripts/windows-build.sh build | test | available" >&2; exit 2 ;;
esac
