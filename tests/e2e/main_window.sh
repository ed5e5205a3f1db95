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

number=$((500 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT
export DISPLAY=":$number"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
app=$!

window=""
for _ in $(seq 150); do
  kill -0 "$app" 2>/dev/null || fail "the program ended before showing a window"
  window=$(xdotool search --name '^Glyphwise v0\.561$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled \"Glyphwise v0.561\""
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

# The first frame may take a moment: retry the look a few times.
for attempt in $(seq 20); do
  sleep 0.25
  import -window root "$screenshot" 2>/dev/null || continue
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
  expect 300 40 "216,216,216" "panel above the list"
  [ "$failed" = 0 ] && break
done
[ "$failed" = 0 ] || fail "the window does not show the rows where they belong (see $screenshot)"

"$close_request" "$window" || fail "could not send the close request"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not quit after its window was closed"
wait "$app"
status=$?
app=""
[ "$status" = 0 ] || fail "exit status $status"
grep -q "config.Load() error" "$work/stdout.txt" || fail "no first-start settings message on standard output"
echo "PASS: main window on Xvfb"
