#!/bin/sh
# Builds the Debian packages of the build folder BUILD with CPack (into
# BUILD/package) and copies them to OUT.
# usage: build_debs.sh BUILD OUT
set -eu
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$build"
cpack -G DEB >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
for package in pelorin pelorind; do
    cp "$(sed -n "s|^CPack: - package: \(.*/${package}_.*\.deb\) generated\.|\1|p" "$out/cpack.log")" "$out/"
done
ls "$out"/*.deb
