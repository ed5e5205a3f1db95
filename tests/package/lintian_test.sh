#!/usr/bin/env bash
# Builds the Debian package from this build tree and has lintian check it: no error and no
# warning (notes and the informational tags may remain).
#   lintian_test.sh BUILD_DIR WORK_DIR
set -uo pipefail
build=$1 work=$2
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work/out" || fail "cannot make $work"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.txt" 2>&1) || { cat "$work/cpack.txt"; fail "cpack"; }
deb=$(ls "$work"/out/glyphwise_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package in $work/out"
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian"; }
echo "PASS"
