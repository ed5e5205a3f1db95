#!/usr/bin/env bash
# Glyphwise's windows under a window manager (openbox) on a private 1280 x 900 Xvfb, as a person
# meets them: at GDK_SCALE=2 the main window opens inside the work area; the colour choosers open
# at their place above the list, cannot be minimized, hide when closed and come back with their
# swatch; with the list scrolled to its end they open inside the work area without covering each
# other; a main window destroyed by another program (xdotool windowclose) ends the program.
# The last screenshot, both choosers open, is kept in the work folder.
#   window_manager.sh PROGRAM SEND_CLOSE_REQUEST FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 close_request=$2 fonts_conf=$3 work=$4
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
shot="$work/window_manager.png"

fail() {
  echo "FAIL: $*"
  [ -s "$work/stderr.txt" ] && { echo "--- the program's standard error:"; cat "$work/stderr.txt"; }
  exit 1
}
skip() { echo "SKIP: $*"; exit 77; }
for tool in openbox xprop xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID
app="" wm=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"

# Every wait is for a condition; the deadline only ends a run that can never succeed.
deadline=$((SECONDS + 100))
in_time() { [ "$SECONDS" -lt "$deadline" ]; }
until_true() {   # until_true WHAT COMMAND...
  local what=$1
  shift
  until "$@"; do
    in_time || fail "$what"
    sleep 0.1
  done
}
# A window manager starting up can leave events unhandled in its queue until another comes;
# each look brings one, a property change on the root that it watches.
nudge() { xprop -root -f GLYPHWISE_TEST_NUDGE 8c -set GLYPHWISE_TEST_NUDGE 1 2>/dev/null; }

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
wm_ready() { nudge; xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
until_true "openbox did not start" wm_ready

# The work area as "x y width height", the current desktop's (openbox sets it).
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{ print $1, $2, $3, $4 }'; }
# A window's client area and frame: sets CX CY CW CH (client) and FX FY FW FH (frame); false
# until the window is shown and framed.
geometry() {   # geometry WINDOW
  local info extents l r t b
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  grep -q 'Map State: IsViewable' <<<"$info" || return 1
  CX=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
  CY=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
  CW=$(awk '/Width:/ { print $2 }' <<<"$info")
  CH=$(awk '/Height:/ { print $2 }' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  [ -n "$extents" ] || return 1
  read -r l r t b <<<"$extents"
  FX=$((CX - l)) FY=$((CY - t)) FW=$((CW + l + r)) FH=$((CH + t + b))
}
framed_inside_work_area() {   # framed_inside_work_area WINDOW
  nudge
  geometry "$1" || return 1
  local ax ay aw ah
  read -r ax ay aw ah <<<"$(work_area)"
  [ "$FX" -ge "$ax" ] && [ "$FY" -ge "$ay" ] && [ $((FX + FW)) -le $((ax + aw)) ] && [ $((FY + FH)) -le $((ay + ah)) ]
}

start_program() {   # start_program [ENV=VALUE...]
  env "$@" FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
  app=$!
  window=""
  find_window() {
    kill -0 "$app" 2>/dev/null || fail "the program ended before showing a window"
    window=$(xdotool search --onlyvisible --name '^Glyphwise v0\.561$' 2>/dev/null | head -n 1)
    [ -n "$window" ]
  }
  until_true "no window titled \"Glyphwise v0.561\"" find_window
}
# Another program destroys the main window: the program quits as by its close box.
destroy_and_expect_the_end() {
  xdotool windowclose "$window" || fail "xdotool could not destroy the window"
  ended() { ! kill -0 "$app" 2>/dev/null; }
  until_true "the program still runs after its window was destroyed" ended
  wait "$app"
  local status=$?
  app=""
  [ "$status" = 0 ] || fail "exit status $status after the window was destroyed"
}
no_x_errors() {
  ! grep -q 'X error' "$work/stderr.txt" || fail "X errors on standard error: $(grep 'X error' "$work/stderr.txt")"
}

# --- twice the pixels: 1502 x 822 asked at (100, 100) --------------------------------------------
start_program GDK_SCALE=2
until_true "at GDK_SCALE=2 the main window is not framed inside the work area ($(work_area))" \
  framed_inside_work_area "$window"
destroy_and_expect_the_end
no_x_errors

# --- the choosers -----------------------------------------------------------------------------------
start_program
until_true "the main window is not framed inside the work area" framed_inside_work_area "$window"
geometry "$window"
X=$CX Y=$CY
[ "$X,$Y" = "50,50" ] || fail "the main window opened at ($X, $Y), not where it asked, (50, 50)"

# The panel starts under the menu bar, whose height comes from the kit's menu font: the first
# white below a grey run in a column right of the sample-text field's text is that field's
# inside, 12 below the panel's top.
find_panel_top() {
  import -window root "$shot" 2>/dev/null || return 1
  local first
  first=$(/usr/bin/convert "$shot" -crop "1x92+$((X + 250))+$Y" txt:- \
    | awk -F'[,:]' 'NR > 1 { white = /#FFFFFF/ } NR > 1 && white && seen_grey { print $2; exit }
                    NR > 1 && !white { seen_grey = 1 }')
  [ -n "$first" ] && top=$((first - 12))
}
until_true "no sample-text field in the panel" find_panel_top
click_panel() { xdotool mousemove --sync $((X + $1)) $((Y + top + $2)) click 1; }
foreground_swatch() { click_panel 409 45; }
background_swatch() { click_panel 409 61; }

chooser=""
shown() {   # shown TITLE: sets chooser
  nudge
  chooser=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$chooser" ] && geometry "$chooser"
}
hidden() { nudge; ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# The list starts at window y 92, scrolled by one: the foreground chooser's place, (440, -80) in
# the list, is (X + 440, Y + 11) on the screen.
foreground_swatch
until_true "the foreground chooser does not show" shown "Choose Foreground Color"
[ "$CX,$CY" = "$((X + 440)),$((Y + 11))" ] || fail "the foreground chooser opened at ($CX, $CY), not at its place"
fg=$chooser
[ "$(xprop -id "$fg" WM_TRANSIENT_FOR | sed 's/.*# //')" = "$(printf '0x%x' "$window")" ] ||
  fail "the chooser is not transient for the main window: $(xprop -id "$fg" WM_TRANSIENT_FOR)"
actions() { nudge; xprop -id "$fg" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_CLOSE; }
until_true "openbox offers no action for the chooser" actions
! xprop -id "$fg" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MINIMIZE ||
  fail "the chooser can be minimized (it would take the main window along)"

# Closed by the window manager's close button, it hides; its swatch shows it again, in place.
"$close_request" --window-manager "$fg" || fail "could not ask openbox to close the chooser"
until_true "the closed chooser still shows" hidden "Choose Foreground Color"
kill -0 "$app" 2>/dev/null || fail "closing the chooser ended the program"
foreground_swatch
until_true "the foreground chooser does not show again" shown "Choose Foreground Color"
[ "$CX,$CY" = "$((X + 440)),$((Y + 11))" ] || fail "the chooser came back at ($CX, $CY), not at its place"
foreground_swatch
until_true "the second click does not hide the chooser" hidden "Choose Foreground Color"

# The list scrolled to its end puts the foreground chooser's place above the screen: it opens
# inside the work area, and the background chooser does not cover its fields.
xdotool mousemove --sync $((X + 300)) $((Y + 250)) click --repeat 40 5
foreground_swatch
until_true "the foreground chooser does not show after the scroll" shown "Choose Foreground Color"
until_true "the foreground chooser is not framed inside the work area" framed_inside_work_area "$chooser"
fg_client="$CX $CY $CW $CH"
background_swatch
until_true "the background chooser does not show" shown "Choose Background Color"
until_true "the background chooser is not framed inside the work area" framed_inside_work_area "$chooser"
read -r ax ay aw ah <<<"$fg_client"
if [ "$FX" -lt $((ax + aw)) ] && [ "$ax" -lt $((FX + FW)) ] && [ "$FY" -lt $((ay + ah)) ] && [ "$ay" -lt $((FY + FH)) ]; then
  fail "the background chooser (framed at $FX, $FY, $FW x $FH) covers the foreground one's fields ($fg_client)"
fi
import -window root "$shot" 2>/dev/null || fail "no screenshot"

destroy_and_expect_the_end
no_x_errors
echo "PASS: windows under a window manager"
