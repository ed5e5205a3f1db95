#!/usr/bin/env bash
# Font files dragged onto the program's window from another program (an XDND source of our own,
# as a file manager drags files) on a private Xvfb: a file that is no font and a file on another
# machine are refused with an alert and nothing is written; a font file is installed into the
# user's fonts folder after the question, and the list shows it. Then the program started with a
# font file shows its face first, marked as not installed.
#   install_by_drop.sh PROGRAM XDND_FILE_SOURCE FIXTURES_DIR WORK_DIR
set -uo pipefail
program=$1 source=$2 fixtures=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/data" "$work/downloads" "$work/cache" || exit 1
fonts="$work/data/fonts"

fail() { echo "FAIL: $*"; exit 1; }

# The fixture fonts and the user's fonts folder, which fontconfig finds under $XDG_DATA_HOME.
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$fixtures/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir>$work/cache</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>GW Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>GW Mono</family></prefer></alias>
</fontconfig>
EOF
cp "$fixtures/extra-fonts/gwgreek.ttf" "$work/downloads/Greek.ttf" || exit 1
cp "$fixtures/extra-fonts/gwhalf.ttf" "$work/downloads/Half.ttf" || exit 1
echo "these are no glyphs" >"$work/downloads/notes.ttf"
export FONTCONFIG_FILE="$work/fonts.conf" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"

deadline=$((SECONDS + 100))
in_time() { [ "$SECONDS" -lt "$deadline" ]; }
until_true() {   # until_true WHAT COMMAND...
  local what=$1
  shift
  until "$@"; do
    [ -z "$app" ] || kill -0 "$app" 2>/dev/null || fail "the program ended: $what"
    in_time || fail "$what"
    sleep 0.1
  done
}
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! visible "$1"; }

start() {
  "$program" "$@" >>"$work/stdout.txt" 2>>"$work/stderr.txt" &
  app=$!
  until_true "no main window" visible '^Glyphwise v0\.561$'
  window=$(xdotool search --onlyvisible --name '^Glyphwise v0\.561$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
  # Over the list, where the drops go.
  dropX=$((X + 400)) dropY=$((Y + 250))
}
stop() {
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  app=""
}

# A drop the program takes, then the alert it shows, answered with Return (its default button).
drop_and_answer() {   # drop_and_answer SCREENSHOT URI...
  local shot=$1
  shift
  "$source" "$dropX" "$dropY" "$@" >"$work/source.txt" 2>&1 || { cat "$work/source.txt"; fail "the drop of $* was not finished"; }
  grep -qx "finished 1 copy" "$work/source.txt" || { cat "$work/source.txt"; fail "the program did not take the drop of $*"; }
  until_true "no alert after the drop of $*" visible '^Install Fonts$'
  sleep 0.3   # the alert draws itself: only for the screenshot
  import -window root "$work/$shot" 2>/dev/null
  alert=$(xdotool search --onlyvisible --name '^Install Fonts$' | head -n 1)
  xdotool windowfocus --sync "$alert" key Return
  until_true "the alert does not close" gone '^Install Fonts$'
  xdotool windowfocus --sync "$window" 2>/dev/null
}
nothing_installed() {
  [ ! -d "$fonts" ] || [ -z "$(ls -A "$fonts")" ] || fail "written after a refused drop: $(ls -A "$fonts")"
}

start
import -window root "$work/before.png" 2>/dev/null

# A drag that offers no list of files is turned away by the drop target itself.
"$source" -t text/plain "$dropX" "$dropY" "file://$work/downloads/Greek.ttf" >"$work/source.txt" 2>&1
[ $? = 1 ] && grep -qx "status 0 none" "$work/source.txt" || { cat "$work/source.txt"; fail "a drag of text was taken"; }
visible '^Install Fonts$' && fail "a drag of text asked to install"

# Refused: no font inside, and a file of another machine.
drop_and_answer refused_not_a_font.png "file://$work/downloads/notes.ttf"
nothing_installed
drop_and_answer refused_remote.png "http://fonts.example.com/Greek.ttf"
nothing_installed

# Installed after the question, into the user's fonts folder, under its own name.
drop_and_answer install_alert.png "file://$work/downloads/Greek.ttf"
until_true "Greek.ttf is not installed" test -f "$fonts/Greek.ttf"
cmp -s "$fonts/Greek.ttf" "$work/downloads/Greek.ttf" || fail "the installed copy differs from the file"
[ "$(ls -A "$fonts")" = "Greek.ttf" ] || fail "the fonts folder holds more: $(ls -A "$fonts")"
# The list moved to the new face: what it shows changes.
sleep 0.5   # the list draws itself: only for the screenshot
import -window root "$work/installed_list.png" 2>/dev/null
[ "$(/usr/bin/compare -metric AE "$work/before.png" "$work/installed_list.png" null: 2>&1)" != 0 ] \
  || fail "the list does not change once the font is installed"
# fontconfig lists it for every program now.
"$program" --list | grep -q "^GW Greek	Regular$" || fail "the installed face is not listed"
stop

# A font file on the command line: its face first, "(not installed)" drawn on the line above
# its style (a band at the style column's end that installed rows leave empty).
start "$work/downloads/Half.ttf"
ink() {   # ink ROW: dark pixels where a row's "(not installed)" goes, in the last screenshot
  local bottom=$((91 + 74 * ($1 + 1) - 1))
  /usr/bin/convert "$work/opened.png" -crop "60x14+$((X + 110))+$((Y + bottom - 32))" +repage \
    -colorspace gray -threshold 50% -negate -format "%[fx:int(mean*w*h+0.5)]" info:
}
first_row_marked() { import -window root "$work/opened.png" 2>/dev/null && [ "$(ink 0)" -gt 20 ]; }
until_true "the opened file's row is not marked (see $work/opened.png)" first_row_marked
[ "$(ink 1)" -le 2 ] || fail "an installed row is marked too (see $work/opened.png)"
[ -z "$(ls "$fonts" | grep -v '^Greek.ttf$')" ] || fail "the opened file was installed: $(ls "$fonts")"
stop
echo "PASS"
