#!/usr/bin/env bash
# Writes PNG pictures of the program's windows into DIR, taken under Xvfb:
# pelorind with a small sample world serves the web host and the server, and
# pelorin-screenshot (a tool linking the client's libraries) shows each
# window once.
#   BUILD=build scripts/screenshots.sh DIR      (./dev.sh screenshots DIR)
set -euo pipefail
dir=${1:?usage: screenshots.sh DIR}
BUILD=${BUILD:?BUILD must name the build folder}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
client=$BUILD/tools/screenshots/pelorin-screenshot
server=$BUILD/server/pelorind
log() { printf '== %s\n' "$*" >&2; }

for tool in "$client" "$server"; do
  [[ -x $tool ]] || { log "not built: $tool"; exit 1; }
done
command -v xvfb-run >/dev/null || { log "xvfb-run is missing (package xvfb)"; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --data "$work/data" --listen 127.0.0.1 --port 0 --http-port 0 --listings 2000 \
  >"$work/pelorind.log" 2>&1 &
server_pid=$!
web_host= tcp_port=
for _ in $(seq 1 600); do
  web_host=$(sed -n 's/^pelorind: http \(.*:[0-9][0-9]*\)$/http:\/\/\1/p' "$work/pelorind.log" | tail -n 1)
  tcp_port=$(sed -n 's/^pelorind: tcp .*:\([0-9][0-9]*\)$/\1/p' "$work/pelorind.log" | tail -n 1)
  [[ -n $web_host && -n $tcp_port ]] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/pelorind.log" >&2; log "pelorind ended early"; exit 1; }
  sleep 0.1
done
[[ -n $web_host ]] || { log "pelorind did not start in 60 s"; exit 1; }
log "pelorind web host at $web_host, server port $tcp_port"

# One item on three markets (and cheaper than before), pushed as markets push
# their listings, so that the results show its cluster.
posted=$(date +%Y-%m-%dT%H:%M:%S+09:00)
for market in 스샷캠핑장터 스샷중고나라 스샷알뜰마켓; do
  "$server" markets add "$market" --rank 2 --data "$work/data" >/dev/null
  token=$("$server" markets token "$market" --data "$work/data")
  for price in 520000 480000; do
    curl -fsS -H "Authorization: Bearer $token" -H 'Content-Type: application/x-ndjson' \
      --data-binary "{\"id\":\"shot-$market-$price\",\"subject\":\"아이폰 13 미니 128GB 팝니다\",\"url\":\"https://market.test/item/$market-$price\",\"seller\":\"camp_kim\",\"price\":$price,\"posted\":\"$posted\"}" \
      "$web_host/ingest/v1/listings" >/dev/null || log "push to $market failed"
  done
done

# Every run starts from the defaults, in its own settings and runtime folder.
export PELORIN_CONFIG_DIR=$work/config XDG_RUNTIME_DIR=$work/run PELORIN_WEB_HOST=$web_host
export SERVER_PORT=$tcp_port
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# A few searches first, so that the recent-keyword bar shows what was searched.
cli=$BUILD/src/cli/pelorin-cli
if [[ -x $cli ]]; then
  for keyword in 캠핑의자 유모차 자전거 갤럭시; do
    "$cli" search "$keyword" --web-host "$web_host" --server "127.0.0.1:$tcp_port" >/dev/null 2>&1 || true
  done
fi

shots=(main:main-window search:search-results msg-ok:message-ok msg-okcancel:message-ok-cancel about:about update:smart-update
  options-0:options-program options-1:options-alarm options-2:options-browser
  options-3:options-assigned-markets options-4:options-excluded-markets
  options-5:options-smart-update options-6:options-uninstall
  agreement:setup-agreement folder:setup-folder swap-failed:setup-swap-failed
  version-check-failed:setup-version-check-failed)
shots+=(login:account-login join:account-join edit:account-edit interest:interest-items menu:result-menu)
shots+=(watch:watch-page popup:watch-popup alarm-tip:watch-tip)
shots+=(watch-alerts:watch-alerts price-history:price-history)
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -e
  client=$1; dir=$2; shift 2
  for shot in "$@"; do
    kind=${shot%%:*}; name=${shot#*:}
    "$client" --server-port "$SERVER_PORT" "$kind" "$dir/$name.png"
    echo "$dir/$name.png"
  done' screenshots "$client" "$dir" "${shots[@]}"

# The Windows build's main window after a search, under Wine on Xvfb, when
# the Windows SDK is at hand (scripts/windows-build.sh builds it first).
root=$(cd "$(dirname "$0")/.." && pwd)
WIN_BUILD=${PELORIN_WIN_BUILD:-$root/build-win}
if "$root/scripts/windows-build.sh" available 2>/dev/null; then
  if "$root/scripts/windows-build.sh" build >"$work/windows-build.log" 2>&1; then
    export WINEPREFIX=$WIN_BUILD/wine WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
    [[ -d $WIN_BUILD/locale ]] && export LOCPATH=$WIN_BUILD/locale LC_ALL=ko_KR.UTF-8
    shot=$dir/windows-search-results.png
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
      openbox >/dev/null 2>&1 &
      wine "$1" WOLFSTONEGRIP --web-host "$2" --server-port "$3" --search-probe 아이폰 \
        --probe-picture "$(winepath -w "$4")" >/dev/null' windows "$WIN_BUILD/pelorin.exe" \
      "$web_host" "$tcp_port" "$shot" && echo "$shot" || log "the Windows window's picture failed"
  else
    tail -n 20 "$work/windows-build.log" >&2
    log "no Windows picture: the Windows build failed"
  fi
else
  log "no Windows picture: no Windows SDK (scripts/windows-sdk.sh)"
fi
