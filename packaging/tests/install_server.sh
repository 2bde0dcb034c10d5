#!/bin/sh
# The pelorind package on this machine, and gone again: it installs, the
# service starts as its user from the unit's command line (on loopback
# ports of its own choosing), answers a search, says it is ready, and the
# package removes cleanly, keeping its data until the purge.
# usage: install_server.sh DIR PELORIN_CLI
set -eu
# Installing a package needs root: as dev.sh does for its packages, ask sudo.
[ "$(id -u)" -eq 0 ] || exec sudo -n "$0" "$@"
deb=$(ls "$1"/pelorind_*.deb)
cli=$2
work=$(mktemp -d)
server=""

fail() { echo "FAIL: $*"; exit 1; }
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    dpkg --purge pelorind >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

dpkg-query -W -f='${Status}' pelorind 2>/dev/null | grep -q "ok installed" &&
    fail "pelorind is installed already; this test would remove it"
# A configuration left without its package (a run killed half-way) would
# make dpkg ask what to keep; say so instead of waiting for an answer.
[ ! -e /etc/pelorin/pelorind.conf ] ||
    fail "/etc/pelorin/pelorind.conf is there without the package; remove it first"
dpkg -i "$deb" </dev/null >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }

getent passwd pelorind >/dev/null || fail "no pelorind user"
[ "$(stat -c %U:%G:%a /etc/pelorin/pelorind.conf)" = "root:pelorind:640" ] ||
    fail "pelorind.conf is $(stat -c %U:%G:%a /etc/pelorin/pelorind.conf)"
[ "$(stat -c %U /var/lib/pelorin)" = pelorind ] || fail "/var/lib/pelorin not the service's"
grep -qx /etc/pelorin/pelorind.conf /var/lib/dpkg/info/pelorind.conffiles || fail "not a conffile"

# The unit's own command line, with ports and a world small enough for a test.
command=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/pelorind.service)
[ -n "$command" ] || fail "no ExecStart"
cd /
# shellcheck disable=SC2086
runuser -u pelorind -- $command --port 0 --http-port 0 --listings 2000 \
    >"$work/out" 2>"$work/err" &
server=$!
i=0
until grep -q "^pelorind: data" "$work/out"; do
    i=$((i + 1))
    [ $i -le 600 ] && kill -0 "$server" 2>/dev/null || { cat "$work/err"; fail "pelorind did not start"; }
    sleep 0.1
done
tcp=$(sed -n 's/^pelorind: tcp //p' "$work/out")
web=http://$(sed -n 's/^pelorind: http //p' "$work/out")
pid=$(pgrep -u pelorind -x pelorind) || fail "pelorind does not run as its user"

[ "$(curl -fsS "$web/readyz")" = ready ] || fail "/readyz: $(curl -sS "$web/readyz")"
rows=$(HOME=$work XDG_CONFIG_HOME=$work/config "$cli" search 의자 --server "$tcp" --web-host "$web" \
    2>"$work/cli.err" | wc -l)
[ "$rows" -gt 1 ] || { cat "$work/cli.err"; fail "the search found nothing"; }
ls /var/lib/pelorin/pelorind.db >/dev/null || fail "no database in /var/lib/pelorin"

kill "$pid"
wait "$server" || fail "pelorind did not stop cleanly"
server=""

dpkg --remove pelorind </dev/null >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --remove"; }
[ ! -e /usr/bin/pelorind ] || fail "/usr/bin/pelorind left after remove"
[ -e /var/lib/pelorin/pelorind.db ] || fail "remove took the data"
dpkg --purge pelorind </dev/null >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
[ ! -e /var/lib/pelorin ] || fail "purge left /var/lib/pelorin"
[ ! -e /etc/pelorin/pelorind.conf ] || fail "purge left the configuration"
! getent passwd pelorind >/dev/null || fail "purge left the pelorind user"
echo "ok: installed, served $((rows - 1)) rows as pelorind, ready, removed, purged"
