#!/usr/bin/env bash
# pelorin.exe under Wine searches a keyword against a native pelorind on
# loopback, as the user does in the window: the rows its result list shows
# (printed by the program's hidden --search-probe option) must be the rows
# the Linux CLI prints for the same search on the same server.
#   window_search.sh PELORIN_EXE LINUX_BUILD_DIR [PICTURE.png]
# PICTURE: where the window's picture after the search is kept.
set -euo pipefail
exe=$1 build=$2 picture=${3:-}
keyword=아이폰
fail() { echo "window_search: $*" >&2; exit 1; }
[[ -x $build/src/cli/pelorin-cli ]] || fail "the Linux CLI is not built in $build"
work=$(mktemp -d)
# shellcheck source=../../scripts/windows-pelorind.sh
source "$(dirname "$0")/../../scripts/windows-pelorind.sh"
trap 'stop_pelorind; rm -rf "$work"' EXIT
start_pelorind "$build" "$work" || fail "no pelorind to search on"
tcp=$PELORIND_TCP

"$build/src/cli/pelorin-cli" search "$keyword" --json --server "$tcp" >"$work/cli.json" ||
  fail "the Linux CLI's search failed"
jq -r '[.MarketName, .Subject] | @tsv' "$work/cli.json" | LC_ALL=C sort >"$work/expected"
[[ -s $work/expected ]] || fail "the CLI found no rows for $keyword: nothing to compare"

# The developer token skips the installation and version checks; the
# settings go to the registry of the test's Wine prefix.
args=(WOLFSTONEGRIP --web-host "$PELORIND_HTTP" --server-port "${tcp##*:}" --search-probe "$keyword")
[[ -n $picture ]] && args+=(--probe-picture "$(winepath -w "$picture")")
wine "$exe" "${args[@]}" >"$work/window.out" 2>"$work/window.err" ||
  fail "pelorin.exe failed: $(tail -n 5 "$work/window.err")"
tr -d '\r' <"$work/window.out" | sed -n 's/^row: //p' | cut -f1,2 | LC_ALL=C sort >"$work/shown"
shown=$(wc -l <"$work/shown")
expected=$(wc -l <"$work/expected")
if ! cmp -s "$work/expected" "$work/shown"; then
  diff "$work/expected" "$work/shown" | head -n 20 >&2 || true
  fail "the window showed $shown rows, the CLI printed $expected; they differ (above)"
fi
grep -q "^rows: $shown" <(tr -d '\r' <"$work/window.out") || fail "the row count line is missing"
echo "window_search: pelorin.exe showed the same $shown rows for $keyword as the Linux CLI"
