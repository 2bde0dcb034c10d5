#!/usr/bin/env bash
# ./dev.sh windows with a missing or broken SDK: it stops with a message that
# says what is wrong, and no executable is left in the build folder (one from
# an earlier build is removed too). Each case gets a temporary cache and
# build folder; the real SDK cache is never touched.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Archives for the cases that name one.
printf 'not an xz stream' >"$work/garbage.tar.xz"
mkdir -p "$work/noqt/qt6/lib"
echo "no Qt here" >"$work/noqt/qt6/README"
tar -cJf "$work/noqt.tar.xz" -C "$work/noqt" qt6

# A cache whose every step is stamped done, but whose contents are broken: a
# damaged Qt, no libraries.
broken_qt() {
  local cache=$1 stamp
  mkdir -p "$cache/stamps" "$cache/qt6/lib/cmake/Qt6" "$cache/deps/include"
  for stamp in qt6 cryptopp sqlite3 libsodium curl googletest; do touch "$cache/stamps/$stamp"; done
  echo 'message(FATAL_ERROR "this Qt6Config.cmake is damaged")' >"$cache/qt6/lib/cmake/Qt6/Qt6Config.cmake"
}

# name | PELORIN_WIN_SDK | how the cache is prepared | expected message
cases=(
  "empty cache, no archive||empty|no Qt for Windows in"
  "archive that is not there|$work/missing.tar.xz|empty|which is not there"
  "archive that is not xz|$work/garbage.tar.xz|empty|is not a readable .tar.xz"
  "archive without Qt|$work/noqt.tar.xz|empty|holds no static Qt 6 for Windows"
  "cache marked complete, contents broken||broken_qt|could not be configured against the SDK"
)

failed=0
index=0
for case in "${cases[@]}"; do
  IFS='|' read -r name archive prepare expected <<<"$case"
  index=$((index + 1))
  cache=$work/cache$index
  build=$work/build$index
  mkdir -p "$cache" "$build"
  [[ $prepare == broken_qt ]] && broken_qt "$cache"
  # What an earlier, good build left.
  printf 'MZ an older program' >"$build/pelorin-cli.exe"
  env -u PELORIN_WIN_REDUCED PELORIN_WIN_SDK="$archive" PELORIN_WIN_CACHE="$cache" \
    PELORIN_WIN_BUILD="$build" PELORIN_JOBS=2 "$root/dev.sh" windows >"$work/out" 2>&1
  status=$?
  # (CMake's compiler checks leave their own a.exe in CMakeFiles.)
  programs=$(find "$build" -path "$build/CMakeFiles" -prune -o -name '*.exe' -type f -print)
  if ((status == 0)); then
    verdict="it succeeded"
  elif ! grep -qF "$expected" "$work/out"; then
    verdict="no message saying \"$expected\""
  elif [[ -n $programs ]]; then
    verdict="it left $programs"
  else
    verdict=
  fi
  if [[ -z $verdict ]]; then
    echo "ok   $name (exit $status)"
  else
    echo "FAIL $name: $verdict"
    tail -n 15 "$work/out"
    failed=1
  fi
done
exit $failed
