#!/usr/bin/env bash
# The alert-settings and price-history dialogs driven from the keyboard as a
# user drives them, on a real X server (Xvfb) under a window manager
# (openbox), by xdotool: each one opened and closed with Enter, opened again
# and closed with Esc, opened again and Tab pressed all the way round.
#   drive_dialogs.sh PATH/TO/pelorin-screenshot
set -euo pipefail
tool=${1:?usage: drive_dialogs.sh PELORIN_SCREENSHOT}
for program in Xvfb openbox xdotool; do
  command -v "$program" >/dev/null || { echo "drive_dialogs: $program is missing" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid= wm_pid=
cleanup() {
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb writes the number it took.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "drive_dialogs: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
export PELORIN_CONFIG_DIR=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# drive KIND TITLE KEY... : opens the dialog, presses the keys in its window
# and waits for it to close; its report (focus lines, then how it closed)
# lands in $work/out.
drive() {
  local kind=$1 title=$2 window
  shift 2
  "$tool" --drive "$kind" >"$work/out" 2>"$work/err" &
  local pid=$!
  # A window that goes while xdotool looks (the previous dialog's) makes it
  # fail: look again.
  window=
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && break
    sleep 0.2
  done
  if [[ -z $window ]]; then
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    fail "$kind: no window named '$title'"; return 1
  fi
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 0.3
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.15
  done
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"; wait "$pid" 2>/dev/null || true
    fail "$kind: still open after: $*"; return 1
  fi
  wait "$pid" || fail "$kind: the tool ended with status $? ($(cat "$work/err"))"
}

ended() { [[ $(tail -n 1 "$work/out") == "$1" ]] || fail "$2: ended '$(tail -n 1 "$work/out")', not '$1'"; }

# The widgets the focus reached, in order.
focus_chain() { sed -n 's/^focus \([A-Za-z]*\).*/\1/p' "$work/out" | paste -sd ' '; }

check_dialog() {
  local kind=$1 title=$2 enter=$3 tabs=$4 must_reach=$5
  drive "$kind" "$title" Return && ended "$enter" "$kind, Enter"
  drive "$kind" "$title" Escape && ended rejected "$kind, Esc"
  local keys=() i
  for ((i = 0; i < tabs; i++)); do keys+=(Tab); done
  if drive "$kind" "$title" "${keys[@]}" Escape; then
    ended rejected "$kind, Tab round then Esc"
    local chain first
    chain=$(focus_chain)
    first=${chain%% *}
    for widget in $must_reach; do
      [[ " $chain " == *" $widget "* ]] || fail "$kind: Tab never reached a $widget ($chain)"
    done
    # All the way round: the focus comes back to where it started.
    [[ $(echo "$chain" | tr ' ' '\n' | grep -c "^$first\$") -ge 2 ]] ||
      fail "$kind: Tab did not come round to $first again ($chain)"
    echo "$kind: Tab goes $chain"
  fi
}

# Enter takes the settings; the price history has only its close button.
check_dialog watch-alerts "알림 설정" accepted 5 "QCheckBox QSpinBox QPushButton"
check_dialog price-history "가격 이력" rejected 3 "QTreeWidget QPushButton"

((failures == 0)) || { echo "drive_dialogs: $failures failure(s)" >&2; exit 1; }
echo "drive_dialogs: both dialogs open, close with Enter and Esc, and Tab goes round"
