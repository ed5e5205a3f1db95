#!/usr/bin/env bash
# Builds the Debian package from this build tree, installs it with dpkg into a scratch root, and
# runs the installed program there: it must start, find its translators and its catalogues beside
# it, and give its window the icon from the package.
#   package_test.sh BUILD_DIR FONTS_CONF WORK_DIR
set -uo pipefail
build=$1 fonts_conf=$2 work=$3
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work/out" || fail "cannot make $work"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.txt" 2>&1) || { cat "$work/cpack.txt"; fail "cpack"; }
deb=$(ls "$work"/out/glyphwise_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no glyphwise_<version>_<arch>.deb in $work/out"
case "$(basename "$deb")" in
  glyphwise_0.561_"$(dpkg --print-architecture)".deb) ;;
  *) fail "package named $(basename "$deb")" ;;
esac

# The dependencies were computed from the shared libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libpng16-16 libfreetype6 libharfbuzz0b libfontconfig1 libx11-6 fonts-dejavu-core; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/glyphwise ./usr/share/applications/glyphwise.desktop \
    ./usr/share/icons/hicolor/scalable/apps/glyphwise.svg ./usr/share/man/man1/glyphwise.1.gz \
    ./usr/share/metainfo/org.glyphwise.Glyphwise.metainfo.xml ./usr/share/doc/glyphwise/copyright \
    ./usr/share/doc/glyphwise/changelog.gz; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
for size in 16 32 48 128; do
  grep -q " ./usr/share/icons/hicolor/${size}x$size/apps/glyphwise.png\$" <<<"$contents" \
    || fail "the package lacks the ${size}px icon"
done
grep -q "/glyphwise/translators/png.so$" <<<"$contents" \
  || fail "the package lacks the PNG translator"
grep -q " ./usr/share/locale/ja/LC_MESSAGES/glyphwise.mo$" <<<"$contents" \
  || fail "the package lacks the Japanese catalogue"

# dpkg itself, into a root of our own, with its own database, outside the build tree (a program
# run from the build tree takes the translators built there).
root=$(mktemp -d "${TMPDIR:-/tmp}/glyphwise-package.XXXXXX") || fail "no scratch root"
trap 'rm -rf "$root"' EXIT
case "$root" in "$(cd "$build" && pwd -P)"/*) fail "the scratch root $root is inside the build tree" ;; esac
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" && touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --no-triggers \
  --log=/dev/null -i "$deb" >"$work/dpkg.txt" 2>&1 || { cat "$work/dpkg.txt"; fail "dpkg -i"; }
program="$root/usr/bin/glyphwise"
[ -x "$program" ] || fail "$program was not installed"

# Nothing may lead it back to the build tree: no translator folder from the environment.
unset GLYPHWISE_TRANSLATORS
version=$(XDG_DATA_HOME="$work/nothing" "$program" --version) || fail "--version failed"
head -n 1 <<<"$version" | grep -qx "Glyphwise 0.561" || fail "--version printed: $version"
grep -qx "translator: PNG images" <<<"$version" || fail "the installed program finds no PNG translator: $version"
# The catalogue installed beside it, not the build tree's.
if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  usage=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u GLYPHWISE_LOCALEDIR LANG=ja_JP.UTF-8 "$program" --help) \
    || fail "--help in Japanese failed"
  head -n 1 <<<"$usage" | grep -q "^使い方: glyphwise " || fail "the installed program's --help in Japanese: $usage"
fi

# The window's icon on a private Xvfb: _NET_WM_ICON holds the package's sizes.
# -noreset: a server whose last client leaves resets and refuses whoever connects meanwhile, and
# a polling xdotool is often that last client, just as a program starts.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID app=""
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$root"' EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"
config=$(mktemp -d "$work/config.XXXXXX")
FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" XDG_DATA_DIRS="$work/nothing" "$program" \
  >"$work/stdout.txt" 2>"$work/stderr.txt" &
app=$!
deadline=$((SECONDS + 90))
window=""
while [ -z "$window" ]; do
  kill -0 "$app" 2>/dev/null || { cat "$work/stderr.txt"; fail "the installed program ended before showing a window"; }
  [ "$SECONDS" -lt "$deadline" ] || fail "no window from the installed program"
  window=$(xdotool search --name '^Glyphwise v0\.561$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON 2>/dev/null)
# The property starts with the smallest size's width and height.
grep -q "_NET_WM_ICON = 16, 16," <<<"$icon" || fail "the window's icon: ${icon:0:200}"
for size in 32 48 128; do
  grep -q ", $size, $size," <<<"$icon" || fail "the window's icon has no ${size}px image"
done
echo "PASS"
