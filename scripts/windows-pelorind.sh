# shellcheck shell=bash
# Sourced by the Windows tests and benchmarks: a native pelorind on loopback
# for the Windows programs under Wine.
#   start_pelorind BUILD WORKDIR [ARGS...]  starts BUILD/server/pelorind with
#     its data and log in WORKDIR, no feeder (nothing changes between two
#     searches), and sets PELORIND_PID, PELORIND_TCP (host:port) and
#     PELORIND_HTTP (http://host:port); returns 1 with a message when it does
#     not come up within 60 s.
#   stop_pelorind
start_pelorind() {
  local build=$1 work=$2 _
  shift 2
  [[ -x $build/server/pelorind ]] || { echo "pelorind is not built in $build" >&2; return 1; }
  "$build/server/pelorind" --data "$work/data" --listen 127.0.0.1 --port 0 --http-port 0 \
    --listings 2000 --seed 7 --feed-rate 0 "$@" >"$work/pelorind.log" 2>&1 &
  PELORIND_PID=$!
  for _ in $(seq 1 600); do
    grep -q '^pelorind: data ' "$work/pelorind.log" && break
    kill -0 "$PELORIND_PID" 2>/dev/null || break
    sleep 0.1
  done
  PELORIND_TCP=$(sed -n 's/^pelorind: tcp \(.*\)$/\1/p' "$work/pelorind.log" | head -n 1)
  PELORIND_HTTP=$(sed -n 's/^pelorind: http \(.*\)$/http:\/\/\1/p' "$work/pelorind.log" | head -n 1)
  if [[ -z $PELORIND_TCP || -z $PELORIND_HTTP ]]; then
    tail -n 5 "$work/pelorind.log" >&2
    echo "pelorind did not come up" >&2
    return 1
  fi
}

stop_pelorind() {
  [[ -n ${PELORIND_PID:-} ]] || return 0
  kill "$PELORIND_PID" 2>/dev/null || true
  wait "$PELORIND_PID" 2>/dev/null || true
  PELORIND_PID=
}
