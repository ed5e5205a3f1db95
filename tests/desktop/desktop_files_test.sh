#!/usr/bin/env bash
# What `cmake --install` puts under a prefix for the desktop: the desktop entry passes
# desktop-file-validate, the AppStream metadata passes appstreamcli (the tree's check also finds
# the desktop entry it names), and the metadata's release is the program's version.
#   desktop_files_test.sh BUILD_DIR WORK_DIR VERSION
set -uo pipefail
build=$1 work=$2 version=$3
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
root="$work/root"
cmake --install "$build" --prefix "$root/usr" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; fail "cmake --install"; }
entry="$root/usr/share/applications/glyphwise.desktop"
metainfo="$root/usr/share/metainfo/org.glyphwise.Glyphwise.metainfo.xml"
[ -f "$entry" ] || fail "no $entry"
[ -f "$metainfo" ] || fail "no $metainfo"

desktop-file-validate "$entry" || fail "desktop-file-validate"
# Start-up notification, one main category and keywords, as launchers and menus want them.
grep -qx "StartupNotify=true" "$entry" || fail "the entry asks for no start-up notification"
grep -qx "Categories=Graphics;Viewer;" "$entry" || fail "categories: $(grep ^Categories "$entry")"
grep -q "^Keywords=.*font;" "$entry" || fail "no keywords"
# Font files open in it from the file manager: their types, and the files passed on.
grep -qx "Exec=glyphwise %F" "$entry" || fail "the entry passes no files: $(grep ^Exec "$entry")"
for type in font/ttf font/otf font/collection application/x-font-ttf application/x-font-otf; do
  grep -q "^MimeType=.*$type;" "$entry" || fail "the entry does not open $type"
done

# No network: the screenshot's address is checked for its form only.
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
grep -q "<screenshot type=\"default\">" "$metainfo" || fail "no screenshot"
echo "PASS"
