#!/usr/bin/env bash
# The Windows build against the Linux build, in one run:
#   executable sizes (stripped), start-up (pelorin-cli --version, the Windows
#   program under Wine), and the payload cipher (cipher_bench's own figures).
# Each line reads "name: ratio X (ours A, reference B)" with ours = the
# Windows build, reference = the Linux build; X = reference / ours for times
# (above 1: Windows faster) and for sizes (above 1: Windows smaller).
set -euo pipefail
cd "$(dirname "$0")/.."
# The windows need a display: one Xvfb for both builds when none is set.
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
ROOT=$PWD
BUILD=${PELORIN_BUILD:-$ROOT/build}
WIN_BUILD=${PELORIN_WIN_BUILD:-$ROOT/build-win}
export WINEPREFIX=$WIN_BUILD/wine WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d

# The Windows programs (the Linux ones come from ./dev.sh bench's build).
PELORIN_WIN_BUILD=$WIN_BUILD "$ROOT/scripts/windows-build.sh" build cipher_bench >&2

ratio() { awk -v r="$2" -v o="$1" 'BEGIN { printf "%.2f", r / o }'; }

# Sizes of the stripped programs.
linux_cli=$(mktemp)
trap 'rm -f "$linux_cli"' EXIT
strip -o "$linux_cli" "$BUILD/src/cli/pelorin-cli"
ours=$(stat -c %s "$WIN_BUILD/pelorin-cli.exe")
ref=$(stat -c %s "$linux_cli")
echo "size pelorin-cli: ratio $(ratio "$ours" "$ref") (ours $ours bytes, reference $ref bytes)"

# Start-up to the first answer, best of 5 (the Wine server already running).
best_of() {
  local best=999999 t0 t1 ms
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    ((ms < best)) && best=$ms
  done
  echo "$best"
}
wineserver -p 60 2>/dev/null || true
ours=$(best_of wine "$WIN_BUILD/pelorin-cli.exe" --version)
ref=$(best_of "$BUILD/src/cli/pelorin-cli" --version)
echo "start-up pelorin-cli --version: ratio $(ratio "$ours" "$ref") (ours ${ours} ms, reference ${ref} ms)"

# shellcheck source=windows-pelorind.sh
source "$ROOT/scripts/windows-pelorind.sh"
# The window program: its size, and start-up to the shown main window that
# has fetched the server's address from a native pelorind's web host (the
# hidden --startup-probe option ends it there; the developer token skips the
# installation and version checks), best of 5.
linux_window=$(mktemp)
work=$(mktemp -d)
trap 'stop_pelorind; rm -rf "$work" "$linux_cli" "$linux_window"' EXIT
strip -o "$linux_window" "$BUILD/src/app/pelorin"
ours=$(stat -c %s "$WIN_BUILD/pelorin.exe")
ref=$(stat -c %s "$linux_window")
echo "size pelorin: ratio $(ratio "$ours" "$ref") (ours $ours bytes, reference $ref bytes)"
start_pelorind "$BUILD" "$work"
probe=(WOLFSTONEGRIP --startup-probe --web-host "$PELORIND_HTTP" --server-port "${PELORIND_TCP##*:}")
wineserver -p 60 2>/dev/null || true
ours=$(best_of wine "$WIN_BUILD/pelorin.exe" "${probe[@]}")
ref=$(PELORIN_CONFIG_DIR=$work/config XDG_RUNTIME_DIR=$work best_of "$BUILD/src/app/pelorin" "${probe[@]}")
echo "start-up pelorin to the shown window: ratio $(ratio "$ours" "$ref") (ours ${ours} ms, reference ${ref} ms)"

# The cipher: our per-message time of each case, Windows against Linux.
to_ns() { awk '{ v = $1; u = $2; if (u == "us") v *= 1e3; else if (u == "ms") v *= 1e6; else if (u == "s") v *= 1e9; printf "%.1f", v }'; }
ours_times() { sed -n 's/^\([^:#]*\): ratio .*(ours \([0-9.]*\) \([a-z]*\)\/message.*/\1|\2 \3/p'; }
win=$(wine "$(find "$WIN_BUILD/bench" -name cipher_bench.exe | head -n 1)" | ours_times)
lin=$("$BUILD/bench/cipher/cipher_bench" | ours_times)
while IFS='|' read -r name time; do
  ref_time=$(grep -F "$name|" <<<"$lin" | head -n 1 | cut -d'|' -f2)
  [[ -z $ref_time ]] && continue
  o=$(to_ns <<<"$time")
  r=$(to_ns <<<"$ref_time")
  echo "cipher $name: ratio $(ratio "$o" "$r") (ours $time, reference $ref_time)"
done <<<"$win"
