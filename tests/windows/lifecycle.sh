#!/usr/bin/env bash
# The program's life under Wine, on the real code paths (LifecycleProgram.cpp
# plays pelorin.exe): the self-install into a folder whose name has blanks
# and Korean, a smart update from a release that "pelorind publish" wrote and
# a native pelorind serves, and the uninstall by "_del.bat", which cmd runs
# once the program has ended.
#   lifecycle.sh LINUX_BUILD PROGRAM NEXT_PROGRAM NEXT_VERSION
# NEXT_PROGRAM is PROGRAM stamped as NEXT_VERSION: the published release.
set -euo pipefail
linux_build=$1
program=$2
next_program=$3
next_version=$4
pelorind=$linux_build/server/pelorind
[[ -x $pelorind ]] ||
  { echo "FAIL: $pelorind is missing: build the Linux half first (./dev.sh test builds both)"; exit 1; }

work=$(mktemp -d)
# shellcheck source=../../scripts/windows-pelorind.sh
source "$(dirname "$0")/../../scripts/windows-pelorind.sh"
trap 'stop_pelorind; rm -rf "$work"' EXIT
report=$work/report.txt # what the steps found, line by line
fail() {
  echo "FAIL: $*"
  [[ -f $report ]] && cat "$report"
  exit 1
}
windows_path() { # a path below / as Wine's drive Z: names it
  local path=${1//\//\\}
  echo "Z:$path"
}

# The release: the next build as "Pelorin.exe", signed with the
# development key the test build trusts.
mkdir -p "$work/stage"
cp "$next_program" "$work/stage/Pelorin.exe"
"$pelorind" publish "$work/data/release" --version "$next_version" "$work/stage/Pelorin.exe" \
  >"$work/publish.log" 2>&1 || { cat "$work/publish.log"; fail "pelorind publish"; }

start_pelorind "$linux_build" "$work" || fail "no pelorind"
host=$PELORIND_HTTP

parent="$work/펠로리 설치 폴더 a  b"
folder="$parent/Pelorin"
mkdir -p "$parent"
echo "not ours" >"$parent/남길 파일.txt"

# Waits up to 120 s for a line of the report matching the pattern.
wait_for() {
  for _ in $(seq 1 1200); do
    grep -q "$1" "$report" 2>/dev/null && return 0
    grep -q '^FAIL' "$report" 2>/dev/null && return 1
    sleep 0.1
  done
  return 1
}

echo "-- self-install into $folder"
wine "$program" install "$(windows_path "$folder")" "$(windows_path "$report")" ||
  fail "the install step"
cmp -s "$program" "$folder/Pelorin.exe" || fail "Pelorin.exe is not the installed program"

echo "-- smart update from $host"
wine "$folder/Pelorin.exe" update "$host" "$(windows_path "$report")" || fail "the update step"
wait_for '^done update' || fail "the update did not end (sm.exe, then the new program)"
grep -qx "updated version $next_version" "$report" || fail "the new program is not $next_version"
cmp -s "$next_program" "$folder/Pelorin.exe" || fail "Pelorin.exe is not the published program"
shopt -s nullglob dotglob
for file in "$folder"/*; do
  [[ $file == "$folder/Pelorin.exe" ]] || fail "the update left ${file##*/}"
done
shopt -u nullglob dotglob

echo "-- uninstall"
wine "$folder/Pelorin.exe" uninstall "$(windows_path "$report")" || fail "the uninstall step"
for _ in $(seq 1 600); do
  [[ -e $folder ]] || break
  sleep 0.1
done
[[ ! -e $folder ]] || fail "the program folder is still there: $(ls -A "$folder")"
[[ -f "$parent/남길 파일.txt" ]] || fail "the uninstall removed a file beside the program folder"
wine "$program" removed "$(windows_path "$report")" || fail "something of the installation is left"
cat "$report"
