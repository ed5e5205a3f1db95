#!/usr/bin/env bash
# The filter and the waterfall on a private Xvfb with the fixture fonts, driven with xdotool as
# a person would: Ctrl+F, "gw mono" typed into the filter leaves the one GW Mono row, Escape
# brings every row back; "Waterfall" from a row's right-click menu shows ten lines.
#   glyphwise_filter.sh PROGRAM FONTS_CONF WORK_DIR
# Screenshots of both windows are left in WORK_DIR.
set -uo pipefail
program=$1 fonts_conf=$2 work=$3
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
shot="$work/screen.png"

fail() { echo "FAIL: $*"; exit 1; }

# Xvfb picks a free display and writes its number once it takes connections; -noreset keeps it
# up when a polling xdotool happens to be its last client.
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

# Every wait is for a condition; the deadline only ends a run that cannot succeed.
deadline=$((SECONDS + 100))
in_time() { [ "$SECONDS" -lt "$deadline" ]; }
until_true() {   # until_true WHAT COMMAND...
  local what=$1
  shift
  until "$@"; do
    kill -0 "$app" 2>/dev/null || fail "the program ended ($what)"
    in_time || fail "$what (see $shot)"
    sleep 0.1
  done
}
snap() { import -window root "$shot" 2>/dev/null; }
keep() { cp "$shot" "$work/$1.png"; }
# The colour of a pixel of the main window, as "r,g,b".
pixel() {
  /usr/bin/convert "$shot" -format "%[fx:int(255*p{$((X + $1)),$((Y + $2))}.r)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.g)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.b)]" info:
}
find_window() {   # find_window REGEX: the first visible window of that title
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
# The middles of the runs of rows (or columns) with dark pixels in a screen area, one a line.
black_runs() {   # black_runs AXIS W H LEFT TOP
  /usr/bin/convert "$shot" -crop "$2x$3+$4+$5" +repage -depth 8 txt:- | awk -F'[,:() ]+' -v axis="$1" '
    NR > 1 && $3 < 96 && $4 < 96 && $5 < 96 { at = axis == "y" ? $2 : $1; black[at] = 1 }
    END {
      start = -1
      for (i = 0; i <= 2001; i++) {
        if (i in black) { if (start < 0) start = i; last = i }
        else if (start >= 0 && i > last + 3) { print int((start + last) / 2); start = -1 }
      }
    }'
}

FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
app=$!
window=""
until_true "no window titled \"Glyphwise v0.561\"" sh -c "xdotool search --onlyvisible --name '^Glyphwise v0\.561\$' >/dev/null 2>&1"
window=$(find_window '^Glyphwise v0\.561$')
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

# Rows are 74 high at 48 points, the list starts at window y 92 scrolled by one: row i's
# descent guide is at window y 91 + 74(i + 1) - 1, its samples' boxes stand on the baseline
# 9.6 above it. A row is shown when its guide is.
guide() { echo $((91 + 74 * ($1 + 1) - 1)); }
rows_shown() {   # rows_shown N: rows 0 .. N-1 show, row N does not
  snap || return 1
  local n=$1
  [ "$(pixel 730 "$(guide $((n - 1)))")" = "200,200,250" ] && [ "$(pixel 730 "$(guide "$n")")" = "255,255,255" ]
}
until_true "the list does not show three rows" eval 'snap && [ "$(pixel 730 "$(guide 2)")" = "200,200,250" ]'

# --- the filter ----------------------------------------------------------------------------
xdotool key ctrl+f
until_true "Ctrl+F opens no \"Filter\" window" sh -c "xdotool search --onlyvisible --name '^Filter\$' >/dev/null 2>&1"
filter=$(find_window '^Filter$')
# Without a window manager nobody hands the keyboard over: a click in the name field does.
eval "$(xdotool getwindowgeometry --shell "$filter" | sed 's/^/F_/')"
xdotool mousemove --sync $((F_X + 150)) $((F_Y + 18)) click 1
xdotool type --delay 30 "gw mono"
until_true "\"gw mono\" does not leave one row" rows_shown 1
# That row is GW Mono's: its samples are fixed-pitch, 28.8 units a character at 48 points, so
# the last one ("!", the 19th) is inked from x 700.8 to 724.8 (right of the filter window);
# every other fixture face ends before 680.
snap
[ "$(pixel 720 $((91 + 73 - 10 - 10)))" = "0,0,0" ] || fail "the row left is not GW Mono's (see $shot)"
keep filter

xdotool key Escape
until_true "Escape does not bring every row back" eval '
  snap && [ "$(pixel 730 "$(guide 2)")" = "200,200,250" ] && ! xdotool search --onlyvisible --name "^Filter\$" >/dev/null 2>&1'

# --- the waterfall -------------------------------------------------------------------------
xdotool windowfocus --sync "$window"
xdotool mousemove --sync $((X + 300)) $((Y + 92 + 30)) click 3
until_true "no popup menu on the row" sh -c "xdotool search --onlyvisible --name '^font_popupmenu\$' >/dev/null 2>&1"
menu=$(find_window '^font_popupmenu$')
eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/M_/')"
items() { snap && [ "$(black_runs y "$M_WIDTH" "$M_HEIGHT" "$M_X" "$M_Y" | wc -l)" -ge 3 ]; }
until_true "the popup menu does not show its items" items
item_y=$(black_runs y "$M_WIDTH" "$M_HEIGHT" "$M_X" "$M_Y" | tail -n 1)   # "Waterfall" comes last
xdotool mousemove --sync $((M_X + M_WIDTH / 2)) $((M_Y + item_y)) click 1
until_true "\"Waterfall\" opens no window" sh -c "xdotool search --onlyvisible --name '^Waterfall: ' >/dev/null 2>&1"
waterfall=$(find_window '^Waterfall: ')
eval "$(xdotool getwindowgeometry --shell "$waterfall" | sed 's/^/W_/')"
# Ten lines, each with its size in the left column: ten runs of label rows.
labels() { snap && [ "$(black_runs y 40 $((W_HEIGHT - 16)) $((W_X + 8)) "$W_Y" | wc -l)" = 10 ]; }
until_true "the waterfall does not show ten lines" labels
keep waterfall

xdotool windowfocus --sync "$window"
xdotool key ctrl+q
while kill -0 "$app" 2>/dev/null; do
  in_time || fail "the program did not quit"
  sleep 0.1
done
wait "$app"
status=$?
app=""
[ "$status" = 0 ] || fail "exit status $status"
echo "PASS: filter and waterfall on Xvfb"
