#!/usr/bin/env bash
# Pelorin developer entry point: ./dev.sh run | test [--sanitize] | lint [--all | --headless] | bench | fuzz [SECONDS] | screenshots [DIR] | package | windows
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
BUILD=${PELORIN_BUILD:-$ROOT/build}
JOBS=${PELORIN_JOBS:-$(nproc)}

log() { printf '== %s\n' "$*" >&2; }

# Installs the Debian packages of scripts/packages.txt that are missing.
install_packages() {
  local missing=() p
  while read -r p; do
    [[ -z $p || $p == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done < scripts/packages.txt
  ((${#missing[@]} == 0)) && return 0
  log "installing ${missing[*]}"
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  install_packages
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # A build with its own settings (sanitizer, package) is configured each
  # time, so that changed settings take effect.
  if [[ ! -f $BUILD/build.ninja || -n ${CMAKE_EXTRA_ARGS:-} ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
      ${CMAKE_EXTRA_ARGS:-} >/dev/null
  fi
  log "building in $BUILD"
  cmake --build "$BUILD" -j "$JOBS" "$@"
}

# Starts pelorind on loopback with its default data folder unless one is
# already answering; prints its address.
PELORIND_PID=
start_server() {
  local port=${PELORIN_PORT:-50147} http=${PELORIN_HTTP_PORT:-8080}
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    log "a server already listens on 127.0.0.1:$port"
    return 0
  fi
  [[ -x $BUILD/server/pelorind ]] || { log "pelorind is not built"; return 1; }
  "$BUILD/server/pelorind" --listen 127.0.0.1 --port "$port" --http-port "$http" "$@" &
  PELORIND_PID=$!
  trap 'stop_server' EXIT
  local i
  for i in $(seq 1 600); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$PELORIND_PID" 2>/dev/null || { log "pelorind ended early"; return 1; }
    sleep 0.1
  done
  log "pelorind did not start listening in 60 s"
  return 1
}
stop_server() {
  if [[ -n $PELORIND_PID ]]; then
    kill "$PELORIND_PID" 2>/dev/null || true
    wait "$PELORIND_PID" 2>/dev/null || true
    PELORIND_PID=
  fi
}

cmd_run() {
  build
  start_server
  export PELORIN_WEB_HOST=${PELORIN_WEB_HOST:-http://127.0.0.1:${PELORIN_HTTP_PORT:-8080}}
  # server.txt names the host only; the port is the one pelorind was started on.
  local port=${PELORIN_PORT:-50147} window_port=()
  [[ -n ${PELORIN_PORT:-} ]] && window_port=(--server-port "$port")
  if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} && -x $BUILD/src/app/pelorin ]]; then
    "$BUILD/src/app/pelorin" "${window_port[@]}" "$@"
  else
    if [[ -x $BUILD/src/cli/pelorin-cli ]]; then
      log "no display: one search from the terminal instead"
      "$BUILD/src/cli/pelorin-cli" search 아이폰 --server-port "$port" | head -n 20 || true
    fi
    if [[ -n $PELORIND_PID ]]; then
      log "pelorind is running; open the window from a desktop with ./dev.sh run. Ctrl+C stops."
      wait "$PELORIND_PID"
    fi
  fi
}

cmd_test() {
  local windows_half=yes
  if [[ ${1:-} == --sanitize ]]; then
    windows_half=no
    # The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
    # in a build folder of its own.
    shift
    BUILD=${PELORIN_SANITIZE_BUILD:-$ROOT/build-sanitize}
    CMAKE_EXTRA_ARGS="-DPELORIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  fi
  build
  # The house rules: a tree that is not formatted or whose code without
  # widgets clang-tidy objects to fails the run like a failing test
  # (./dev.sh lint checks the widgets too; the sanitizer build only runs the
  # tests). The check runs beside the tests at a lower priority: most tests
  # wait on servers, sockets and child processes, which leaves the cores to
  # clang-tidy.
  local lint_pid= status=0
  if [[ -z ${CMAKE_EXTRA_ARGS:-} ]]; then
    nice -n 10 "$ROOT/scripts/lint.sh" "$BUILD" --headless &
    lint_pid=$!
  fi
  export QT_QPA_PLATFORM=offscreen
  log "running tests"
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@" || status=1
  if [[ -n $lint_pid ]]; then
    wait "$lint_pid" || status=1
  fi
  ((status == 0)) || return 1
  [[ $windows_half == yes ]] || return 0
  # The Windows half: whenever an SDK archive is named or one is cached.
  if "$ROOT/scripts/windows-build.sh" available; then
    (unset QT_QPA_PLATFORM; "$ROOT/scripts/windows-build.sh" test)
  else
    log "the Windows half did not run: no SDK (set PELORIN_WIN_SDK to ../shared/win-sdk/qt6.4.2-mingw64-static.tar.xz, or run scripts/windows-sdk.sh --qt-from-source)"
  fi
}

# The format check and clang-tidy (.clang-tidy) over the product's sources;
# --all adds the tests, benchmarks and fuzz targets.
cmd_lint() {
  build
  "$ROOT/scripts/lint.sh" "$BUILD" "$@"
}

cmd_bench() {
  build
  log "running benchmarks"
  local b status=0
  while read -r b; do
    [[ -z $b ]] && continue
    log "$(basename "$b")"
    "$b" || { status=1; log "$(basename "$b") failed"; }
  done < "$BUILD/benches.txt"
  # The market-watch goal once more, with sessions and hits in PostgreSQL.
  log "bench_watch on PostgreSQL"
  PELORIN_BENCH_DATABASE=postgres "$BUILD/bench/watch/bench_watch" ||
    { status=1; log "bench_watch on PostgreSQL failed"; }
  # The Windows build against this one, whenever an SDK is at hand.
  if "$ROOT/scripts/windows-build.sh" available; then
    log "the Windows build against the Linux build"
    PELORIN_BUILD=$BUILD "$ROOT/scripts/windows-bench.sh" || { status=1; log "windows-bench failed"; }
  else
    log "the Windows benchmarks did not run: no SDK (see ./dev.sh test)"
  fi
  return $status
}

cmd_screenshots() {
  local dir=${1:-$ROOT/screenshots}
  build
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [[ -x $ROOT/scripts/screenshots.sh ]] || { log "no screenshot script yet"; return 1; }
  BUILD=$BUILD "$ROOT/scripts/screenshots.sh" "$dir"
}

# The Debian packages (CPack): pelorin (client and CLI; its desktop entry and
# metainfo are validated first) and pelorind (server, systemd unit,
# configuration); both land in $BUILD/package and must pass lintian.
cmd_package() {
  # A build for users, in a folder of its own: it embeds the release update
  # key (PELORIN_UPDATE_PUBLIC_KEY) and refuses the development key.
  if [[ -z ${PELORIN_UPDATE_PUBLIC_KEY:-} ]]; then
    log "set PELORIN_UPDATE_PUBLIC_KEY to the release key's public half (64 hex digits); a package never trusts the development key"
    exit 2
  fi
  BUILD=${PELORIN_PACKAGE_BUILD:-$ROOT/build-package}
  CMAKE_EXTRA_ARGS="-DPELORIN_RELEASE_BUILD=ON -DPELORIN_UPDATE_PUBLIC_KEY=$PELORIN_UPDATE_PUBLIC_KEY"
  build
  log "validating the desktop entry and the metainfo"
  desktop-file-validate "$ROOT"/packaging/*.desktop
  appstreamcli validate --no-net --pedantic "$BUILD"/packaging/*.metainfo.xml
  log "building the Debian packages"
  (cd "$BUILD" && cpack -G DEB >/dev/null)
  local deb package
  for package in pelorin pelorind; do
    deb=$(ls -t "$BUILD"/package/"${package}"_*.deb | head -n 1)
    log "lintian $(basename "$deb")"
    lintian --fail-on error,warning "$deb" >&2
    dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Recommends\):/  \1:/p' >&2
    echo "$deb"
  done
}

# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build folder of their own and runs each
# for SECONDS (default 60) on its seed corpus; a finding fails the run and
# leaves the input to be added under fuzz/regressions/<target>/.
cmd_fuzz() {
  local seconds=${1:-60}
  BUILD=${PELORIN_FUZZ_BUILD:-$ROOT/build-fuzz}
  CMAKE_EXTRA_ARGS="-DPELORIN_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
  build --target pelorin_fuzzers
  BUILD=$BUILD "$ROOT/fuzz/run.sh" "$seconds"
}

case ${1:-} in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  lint) shift; cmd_lint "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  screenshots) shift; cmd_screenshots "$@" ;;
  package) shift; cmd_package "$@" ;;
  windows) shift; "$ROOT/scripts/windows-build.sh" build "$@" ;;
  *) echo "usage: ./dev.sh run | test [--sanitize] | lint [--all | --headless] | bench | fuzz [SECONDS] | screenshots [DIR] | package | windows" >&2; exit 2 ;;
esac
