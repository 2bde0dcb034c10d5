#!/usr/bin/env bash
# pelorin-cli.exe under Wine prints the same rows as the Linux pelorin-cli:
# both ask one native pelorind on loopback (a small sample world, no feeder,
# so nothing changes between the two runs) and their standard output must be
# the same bytes (line ends aside).
#   cli_same_rows.sh LINUX_BUILD WINDOWS_CLI
# LINUX_BUILD holds server/pelorind and src/cli/pelorin-cli. Wine runs in the
# prefix and locale the environment names (the test's properties).
set -euo pipefail
linux_build=$1
windows_cli=$2
linux_cli=$linux_build/src/cli/pelorin-cli
[[ -x $linux_cli ]] ||
  { echo "FAIL: $linux_cli is missing: build the Linux half first (./dev.sh test builds both)"; exit 1; }
[[ -f $windows_cli ]] || { echo "FAIL: $windows_cli is missing"; exit 1; }

work=$(mktemp -d)
# shellcheck source=../../scripts/windows-pelorind.sh
source "$(dirname "$0")/../../scripts/windows-pelorind.sh"
trap 'stop_pelorind; rm -rf "$work"' EXIT
# Enough listings for every case to find rows.
start_pelorind "$linux_build" "$work" --listings 20000 || { echo "FAIL: no pelorind"; exit 1; }
server_args=(--server "$PELORIND_TCP")
member=(--email "wine@example.kr" "${server_args[@]}")
export PELORIN_PASSWORD=wine-test-1

# A member with something in every list, made by the Linux CLI; the saved
# search "자전거 직거래" comes from the Windows CLI, so that its Korean
# keyword goes through Wine's command line as well.
setup=(
  "linux|account join --name 와인_시험"
  "linux|interest add 2690 --keyword 아이폰"
  "linux|markets assign 109"
  "linux|markets exclude 110"
  "windows|watch add 자전거_직거래 --price-from 10000"
)

# name | rows or none | arguments (words split at blanks; a "_" inside a
# word is a blank)
cases=(
  "Korean keyword|rows|search 아이폰 --json"
  "keyword with a blank|rows|search 아이폰_케이스 --json"
  "many rows, several pages|rows|search 팝니다 --json"
  "price range and stated prices|rows|search 자전거 --json --price-from 10000 --price-to 500000 --price-stated"
  "tab-separated rows|rows|search 노트북"
  "empty result|none|search 이런물건은없음 --json"
  "category tree|rows|categories --json"
  "interest items|rows|interest list --json"
  "assigned and excluded markets|rows|markets list --json"
  "saved searches|rows|watch list --json"
)

words() { # into text: the words of text, "_" inside a word made a blank
  local -n into=$1
  read -ra into <<<"$2"
  into=("${into[@]//_/ }")
}
args=()

run() { # side name arguments...; output in $work/<side>.out
  local side=$1
  shift
  local extra=("${server_args[@]}")
  [[ $1 == search || $1 == categories ]] || extra=("${member[@]}")
  if [[ $side == linux ]]; then
    "$linux_cli" "$@" "${extra[@]}" >"$work/linux.out" 2>"$work/linux.err"
  else
    wine "$windows_cli" "$@" "${extra[@]}" 2>"$work/windows.err" | tr -d '\r' >"$work/windows.out"
    return "${PIPESTATUS[0]}"
  fi
}

for step in "${setup[@]}"; do
  words args "${step#*|}"
  if ! run "${step%%|*}" "${args[@]}"; then
    cat "$work/${step%%|*}.err"
    echo "FAIL: setup step '${step#*|}' on ${step%%|*}"
    exit 1
  fi
done

failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r name expect line <<<"$case"
  words args "$line"
  status=ok
  run linux "${args[@]}" || status="linux exit $?"
  if [[ $status == ok ]]; then
    run windows "${args[@]}" || status="windows exit $?"
  fi
  if [[ $status == ok && $expect == rows && ! -s $work/linux.out ]]; then
    status="no rows at all"
  elif [[ $status == ok && $expect == none && -s $work/linux.out ]]; then
    status="rows where none were expected"
  elif [[ $status == ok ]] && ! cmp -s "$work/linux.out" "$work/windows.out"; then
    status="different rows"
    diff "$work/linux.out" "$work/windows.out" | head -n 10 || true
  fi
  if [[ $status == ok ]]; then
    echo "ok   $name ($(wc -l <"$work/linux.out") lines)"
  else
    echo "FAIL $name: $status"
    cat "$work/linux.err" "$work/windows.err" 2>/dev/null | head -n 5
    failed=1
  fi
done
exit $failed
