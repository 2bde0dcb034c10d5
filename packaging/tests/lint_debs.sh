#!/bin/sh
# Both packages pass lintian at the error and warning levels.
# usage: lint_debs.sh DIR
set -eu
status=0
for deb in "$1"/pelorin_*.deb "$1"/pelorind_*.deb; do
    echo "== lintian $(basename "$deb")"
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" || status=1
done
exit $status
