#!/usr/bin/env bash
# Starts Glyphwise on a private Xvfb with the fixture fonts and no settings, checks what its
# main window shows at the rows the layout puts them, closes it by its close box and expects
# a clean exit.
#   main_window.sh PROGRAM SEND_CLOSE_REQUEST FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 close_request=$2 fonts_conf=$3 work=$4
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
screenshot="$work/main_window.png"

fail() { echo "FAIL: $*"; exit 1; }

# Xvfb picks a free display itself and writes its number once it takes connections: a number
# chosen here could be taken by another server starting at the same moment. -noreset: a server
# whose last client leaves resets and refuses whoever connects meanwhile, and a polling xdotool
# is often that last client, just as the program starts.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"

# Every wait below is for a condition; the deadline only ends a run that can never succeed, early
# enough for the cleanup above to run before the test's own timeout.
deadline=$((SECONDS + 90))
in_time() { [ "$SECONDS" -lt "$deadline" ]; }

FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
app=$!

window=""
while [ -z "$window" ]; do
  kill -0 "$app" 2>/dev/null || fail "the program ended before showing a window"
  in_time || fail "no window titled \"Glyphwise v0.561\""
  window=$(xdotool search --name '^Glyphwise v0\.561$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
[ "$WIDTH" = 751 ] && [ "$HEIGHT" = 411 ] || fail "window is ${WIDTH}x$HEIGHT, not 751x411"

# The colour of a window pixel, as "r,g,b".
pixel() {
  /usr/bin/convert "$screenshot" -format "%[fx:int(255*p{$((X + $1)),$((Y + $2))}.r)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.g)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.b)]" info:
}
expect() {   # expect X Y COLOUR WHAT
  local got
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || { echo "FAIL: $4 at window ($1, $2): $got, expected $3"; failed=1; }
}

# Wait for the window to show its rows: the first frames follow one another while the list
# settles, so look until the picture is the finished one.
look() {
  import -window root "$screenshot" 2>/dev/null || return 1
  failed=0
  # The list starts at window y 92 and is scrolled by one (its bar's range starts at 1), so a
  # row's view y lands at window y 91 + y. Rows are 74 high at 48 points; the fixture faces
  # have ascent 38.4 and descent 9.6 there, so in row i the bottom guide is at 74(i+1) - 1 and
  # the ascent guide 48 pixels above it; their boxes stand on the baseline.
  for row in 0 1 2; do
    bottom=$((74 * (row + 1) - 1))
    expect 730 $((91 + bottom)) "200,200,250" "row $row descent guide"
    expect 730 $((91 + bottom - 48)) "200,250,200" "row $row ascent guide"
    # The family name's first box, on the name baseline 74(i+1) - 5.
    expect 13 $((91 + bottom - 7)) "0,0,0" "row $row family name"
    expect 100 $((91 + bottom - 30)) "255,255,255" "row $row background"
  done
  expect 700 80 "216,216,216" "panel above the list"
  [ "$failed" = 0 ]
}
until look >"$work/look.txt"; do
  kill -0 "$app" 2>/dev/null || fail "the program ended while showing its window"
  in_time || { cat "$work/look.txt"; fail "the window does not show the rows where they belong (see $screenshot)"; }
  sleep 0.1
done

"$close_request" "$window" || fail "could not send the close request"
while kill -0 "$app" 2>/dev/null; do
  in_time || fail "the program did not quit after its window was closed"
  sleep 0.1
done
wait "$app"
status=$?
app=""
[ "$status" = 0 ] || fail "exit status $status"
grep -q "config.Load() error" "$work/stdout.txt" || fail "no first-start settings message on standard output"
echo "PASS: main window on Xvfb"
