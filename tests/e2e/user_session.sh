#!/usr/bin/env bash
# A person's session with Glyphwise on a private Xvfb, driven with xdotool: sizes typed and
# stepped at the limits, the slider, both options and the hiragana list, "Info" from a
# right-click, both colours through their choosers, Japanese typed through a real input method,
# copy and paste with another program, a saved setting found again at the next start, and both
# ways of quitting. Screenshots of each step are kept in the work folder.
#   user_session.sh PROGRAM FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 fonts_conf=$2 work=$3
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
home=$(mktemp -d "$work/home.XXXXXX")
shot="$work/session.png"

fail() { echo "FAIL: $*"; exit 1; }

# -noreset: a server whose last client leaves resets and refuses whoever connects meanwhile, and
# a polling xdotool is often that last client, just as a program starts.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID
app="" im=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$im" ] && kill "$im" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$config" "$home"
}
trap cleanup EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"

# Every wait is for a condition; each has a deadline of its own, which only ends a run that can
# never succeed. One deadline for the whole session would measure the machine instead: on a
# loaded machine of two cores a sound session takes several times its quiet 90 seconds.
wait_limit=120
deadline=0
start_wait() { deadline=$((SECONDS + wait_limit)); }
in_time() { [ "$SECONDS" -lt "$deadline" ]; }
# until_true WHAT COMMAND...: repeats the command until it succeeds.
until_true() {
  local what=$1
  shift
  start_wait
  until "$@"; do
    in_time || fail "$what (after ${wait_limit} s; ${SECONDS} s into the session)"
    sleep 0.1
  done
}

# The input method: uim's XIM bridge with Anthy, ready once it announces itself on the root.
ime=0
# Read whole before the match: grep -q stops at the first one, and under pipefail the writer cut
# off (SIGPIPE) would turn that match into a miss.
if [ -x /usr/bin/uim-xim ] && grep -qi '^ja_JP\.utf-\?8$' <<<"$(locale -a 2>/dev/null)"; then
  printf "(define default-im-name 'anthy)\n(define enable-im-switch? #f)\n" >"$home/.uim"
  # The server serves the locale it runs in: the program's.
  env -u LC_ALL HOME="$home" LANG=ja_JP.UTF-8 uim-xim --engine=anthy >/dev/null 2>&1 &
  im=$!
  until_true "the input method server did not start" \
    sh -c 'xprop -root XIM_SERVERS 2>/dev/null | grep -q "@server=uim"'
  ime=1
fi

window=""
start_program() {
  local env=(FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" HOME="$home")
  # Japanese input, English texts: the session finds menus and items by their English names.
  [ "$ime" = 1 ] && env+=(LANG=ja_JP.UTF-8 LC_MESSAGES=C XMODIFIERS=@im=uim)
  env -u LC_ALL "${env[@]}" "$program" >"$work/stdout-$1.txt" 2>"$work/stderr-$1.txt" &
  app=$!
  window=""
  start_wait
  while [ -z "$window" ]; do
    kill -0 "$app" 2>/dev/null || fail "the program ended before showing a window"
    in_time || fail "no window titled \"Glyphwise v0.561\""
    window=$(xdotool search --onlyvisible --name '^Glyphwise v0\.561$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y of the content's top left
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  until_true "the window does not show its rows" "${@:2}"
  find_panel_top
}
wait_for_exit() {
  start_wait
  while kill -0 "$app" 2>/dev/null; do
    in_time || fail "the program did not quit ($1)"
    sleep 0.1
  done
  wait "$app"
  local status=$?
  app=""
  [ "$status" = 0 ] || fail "exit status $status after $1"
}

snap() { import -window root "$shot" 2>/dev/null; }
# pixel X Y: the colour at a window point of the last screenshot, as "r,g,b".
pixel() {
  /usr/bin/convert "$shot" -format "%[fx:int(255*p{$((X + $1)),$((Y + $2))}.r)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.g)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.b)]" info:
}
is_pixel() { snap && [ "$(pixel "$1" "$2")" = "$3" ]; }
not_pixel() { snap && [ "$(pixel "$1" "$2")" != "$3" ]; }
keep() { cp "$shot" "$work/$1.png"; }

# row_guide ROW COLOUR HEIGHT: the descent guide at the bottom of a row of that height, at the
# list's right end. The list starts at window y 92, scrolled by one (its range starts at 1).
row_guide() { is_pixel 730 $((91 + $3 * ($1 + 1) - 1)) "$2"; }

# The panel starts under the menu bar, whose height comes from the kit's menu font. The bar's
# own top edge is a white line; below it the first white again is the sample-text field's
# inside, which begins 12 below the panel's top (its frame at 10, a two-unit groove). Read it in
# a column right of the field's text, where the bar has no item.
find_panel_top() {
  snap
  local first
  first=$(/usr/bin/convert "$shot" -crop "1x92+$((X + 250))+$Y" txt:- \
    | awk -F'[,:]' 'NR > 1 { white = /#FFFFFF/ } NR > 1 && white && seen_grey { print $2; exit }
                    NR > 1 && !white { seen_grey = 1 }')
  [ -n "$first" ] || fail "no sample-text field in the panel"
  top=$((first - 12))
}
# click_panel X Y [BUTTON]: a click at a point of the panel's own coordinates.
click_panel() {
  xdotool mousemove --sync $((X + $1)) $((Y + top + $2)) click "${3:-1}"
}
# Replaces the text of a field: click in it, select everything, type.
field_text() {
  click_panel "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 30 "$3"
}
size_field() { field_text 70 44 "$1"; }
text_field() { field_text 200 20 "$1"; }
up_button() { click_panel 99 39; }
down_button() { click_panel 99 50; }
# Menus are used with the mouse: a key typed before an opening menu holds the keyboard would
# go to the window instead. Labels are dark on grey, so a menu's items (and the bar's titles)
# are found on the screen as the runs of rows (columns) that hold dark pixels, in order.
# black_runs AXIS W H LEFT TOP: the middles of those runs in that screen area, one a line.
black_runs() {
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
# open_menu NAME: waits until the menu window of that name shows its items; sets M_X, M_Y, M_W, M_H.
open_menu() {
  local name=$1 id
  shown() {
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id" | sed 's/^/M_/')"
    snap && [ -n "$(black_runs y "$M_WIDTH" "$M_HEIGHT" "$M_X" "$M_Y")" ]
  }
  until_true "the menu \"$name\" did not open" shown
  M_W=$M_WIDTH M_H=$M_HEIGHT
}
# choose_item INDEX: clicks the item at that place of the open menu (separators hold no label).
choose_item() {
  local y
  y=$(black_runs y "$M_W" "$M_H" "$M_X" "$M_Y" | sed -n "$(($1 + 1))p")
  [ -n "$y" ] || fail "the open menu has no item $1"
  xdotool mousemove --sync $((M_X + M_W / 2)) $((M_Y + y)) click 1
}
# menu_item MENU ITEM: the bar's title at place MENU ("File" 0, "Option" 1), then the item.
menu_item() {
  local names=(File Option) x
  menu_name=${names[$1]}
  snap
  x=$(black_runs x 300 $((top - 2)) "$X" $((Y + 1)) | sed -n "$(($1 + 1))p")
  [ -n "$x" ] || fail "the menu bar has no title $1"
  xdotool mousemove --sync $((X + x)) $((Y + top / 2)) click 1
  open_menu "$menu_name"
  choose_item "$2"
  closed() { ! xdotool search --onlyvisible --name "^$menu_name\$" >/dev/null 2>&1; }
  until_true "the menu \"$menu_name\" did not close" closed
}
option_item() { menu_item 1 "$1"; }   # 0 antialiasing, 1 lines, 2 hiragana, 3 save

# The saved size and flags, read back from the settings file: the setting is a message
# flattened inside the store's message, and each fixed-size field there is its type, flags,
# name length, name, item count, item size and the items.
saved() {   # saved FIELD: prints the field's first value, a whole number or true/false
  /usr/bin/python3 - "$config/glyphwise_setting" "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
name = sys.argv[2].encode()
at = data.find(struct.pack("<I", len(name)) + name)
if at < 0:
    sys.exit(1)
kind = data[at - 8:at - 4]
count, size = struct.unpack_from("<II", data, at + 4 + len(name))
item = data[at + 12 + len(name):][:size]
if kind == b"TOLF":
    print(int(struct.unpack("<f", item)[0]))
elif kind == b"LOOB":
    print("true" if item[0] else "false")
else:
    sys.exit(1)
EOF
}
save_and_expect() {   # save_and_expect FIELD VALUE
  rm -f "$config/glyphwise_setting"
  option_item 3
  until_true "no settings file after \"Save Current Setting\"" test -s "$config/glyphwise_setting"
  local got
  got=$(saved "$1")
  [ "$got" = "$2" ] || fail "saved $1 is '$got', expected $2"
}

start_program first row_guide 0 "200,200,250" 74
snap && keep start

# --- sizes: typed, then stepped at both limits -----------------------------------------------
size_field 72 && xdotool key Return
until_true "typing 72 and Enter does not give 110-pixel rows" row_guide 0 "200,200,250" 110
keep size-72
size_field 999 && xdotool key Return && up_button
save_and_expect font_size 1000
up_button
save_and_expect font_size 1000
size_field 1 && xdotool key Return && down_button
save_and_expect font_size 1
size_field 72 && xdotool key Return
until_true "the list does not come back to 72 points" row_guide 0 "200,200,250" 110

# --- the slider: a click at its right end takes it to 60, a drag to its left end to 10 --------
click_panel 300 44
until_true "the slider at its end does not give 92-pixel rows" row_guide 0 "200,200,250" 92
keep slider-60
# The thumb now stands at the right end: drag it to the left one.
xdotool mousemove --sync $((X + 300)) $((Y + top + 44)) mousedown 1
for x in 250 200 150 110 100; do xdotool mousemove --sync $((X + x)) $((Y + top + 44)); done
xdotool mouseup 1
until_true "dragging the slider to its start does not give 17-pixel rows" row_guide 0 "200,200,250" 17
keep slider-10
save_and_expect font_size 10
size_field 72 && xdotool key Return
until_true "the size field does not take 72 again" row_guide 0 "200,200,250" 110

# --- options ---------------------------------------------------------------------------------
option_item 1
until_true "\"Enable Lines\" does not hide the guide lines" row_guide 0 "255,255,255" 110
keep no-lines
option_item 0
save_and_expect enable_antialiasing false
option_item 2
# Only the two kana faces are left: the third row's sample, whose top shows at the list's
# bottom, is gone; and it comes back with the whole list.
third_sample_y=$((91 + 2 * 110 + 60))
until_true "the hiragana list still shows a third row" is_pixel 195 "$third_sample_y" "255,255,255"
keep hiragana
option_item 2
until_true "the whole list does not come back" is_pixel 195 "$third_sample_y" "0,0,0"

# --- "Info" from a right-click on a row --------------------------------------------------------
# Row 1: its family name is short enough for one line of the report.
xdotool mousemove --sync $((X + 300)) $((Y + 92 + 110 + 50)) click 3
# The row is outlined while its menu is open.
until_true "no popup menu on the row" is_pixel 0 $((91 + 110 + 50)) "0,0,255"
open_menu font_popupmenu
choose_item 0
until_true "no \"About This Font\" alert" sh -c "xdotool search --onlyvisible --name '^About This Font$' >/dev/null 2>&1"
alert=$(xdotool search --onlyvisible --name '^About This Font$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$alert" | sed 's/^/A/')"   # AX, AY, AWIDTH, AHEIGHT
# The report is not selectable; read its shape instead. In the fixed font every character is
# one dark cell, so its lines are the runs of dark rows right of the icon and above the button:
# the title, then (after the empty line) thirteen lines from "Family" to "String width".
report_lines() {
  snap
  lines=$(black_runs y $((AWIDTH - 60)) $((AHEIGHT - 45)) $((AX + 52)) "$AY")
  [ "$(wc -l <<<"$lines")" = 14 ]
}
until_true "the report does not show its 14 lines" report_lines
keep info
# "Size      :  72.00": the words are runs of cells; the value stands right-aligned in six
# cells after ": ", so the run middles, in cells, lie at 2, 10.5 and 15.5.
size_y=$(sed -n 4p <<<"$lines")
words=$(black_runs x $((AWIDTH - 60)) 3 $((AX + 52)) $((AY + size_y - 1)) | tr '\n' ' ')
/usr/bin/python3 - $words <<'EOF' || fail "the report's size line is not \"Size      :  72.00\": runs at $words"
import sys
a, b, c = map(float, sys.argv[1:4])
if len(sys.argv) != 4 or abs((c - b) / (b - a) - 5 / 8.5) > 0.04:
    sys.exit(1)
EOF
xdotool windowfocus --sync "$alert" key Return
until_true "the alert does not close" sh -c "! xdotool search --onlyvisible --name '^About This Font$' >/dev/null 2>&1"
# Without a window manager nobody gives the focus back when the alert goes: do it as one would.
xdotool windowfocus --sync "$window"

# --- colours through the choosers ----------------------------------------------------------------
# Inside row 0's first sample box: 72-point rows have their baseline 14.4 above the bottom.
box_x=190 box_y=$((91 + 94 - 20))
# pick_colour TITLE CONDITION: opens the chooser by its swatch (already clicked), then clicks the
# first pixel of its ramps whose "r g b" meets the awk condition; prints that colour.
pick_colour() {
  local id CX CY CWIDTH CHEIGHT at
  chooser_title=$1 chooser_condition=$2
  shown() { id=$(xdotool search --onlyvisible --name "^$chooser_title\$" 2>/dev/null | head -n 1); [ -n "$id" ]; }
  until_true "no \"$1\" window" shown
  eval "$(xdotool getwindowgeometry --shell "$id" | sed 's/^/C/')"
  ramp() {
    snap
    at=$(/usr/bin/convert "$shot" -crop "${CWIDTH}x$CHEIGHT+$CX+$CY" +repage -depth 8 txt:- \
      | awk -F'[,:() ]+' "NR > 1 { r = \$3; g = \$4; b = \$5 } NR > 1 && ($chooser_condition) { print \$1, \$2, r \",\" g \",\" b; exit }")
    [ -n "$at" ]
  }
  until_true "the chooser \"$1\" shows no ramp for ($2)" ramp
  set -- $at
  xdotool mousemove --sync $((CX + $1)) $((CY + $2)) click 1
  picked=$3
}
# A ramp sets one component of the chooser's colour: the swatch and the list then show the
# same new colour.
# recoloured X Y SWATCH_Y OLD: the point and the swatch agree and differ from OLD.
recoloured() {
  snap || return 1
  seen=$(pixel "$1" "$2")
  [ "$seen" != "$4" ] && [ "$(pixel 409 $((top + $3)))" = "$seen" ]
}
click_panel 409 45
pick_colour "Choose Foreground Color" 'r >= 240 && g <= 16 && b <= 16'
until_true "picking red does not recolour the samples and their swatch alike" recoloured "$box_x" "$box_y" 45 "0,0,0"
fg_seen=$seen
[ "$fg_seen" = "$picked" ] || fail "the samples show $fg_seen, not $picked, after red was picked from black"
keep foreground
click_panel 409 61
pick_colour "Choose Background Color" 'g >= 240 && r <= 16 && b <= 16'
until_true "picking green does not recolour the list's background and its swatch alike" recoloured 100 120 61 "255,255,255"
bg_seen=$seen
keep background
click_panel 409 45 && click_panel 409 61   # hide both choosers again
hidden() { ! xdotool search --onlyvisible --name '^Choose .* Color$' >/dev/null 2>&1; }
until_true "the choosers do not hide" hidden

# --- Japanese through the input method, and copy and paste with another program --------------
# The first row's sample, as a checksum of its pixels.
sample_sum() { snap && /usr/bin/convert "$shot" -crop "500x100+$((X + 180))+$((Y + 92))" +repage rgb:- | md5sum; }
if [ "$ime" = 1 ]; then
  before=$(sample_sum)
  text_field ""
  xdotool key shift+space
  xdotool type --delay 80 nihongo
  xdotool key Return
  xdotool key shift+space
  xdotool key ctrl+a ctrl+c
  until_true "the field does not hold にほんご" sh -c "xclip -o -selection clipboard 2>/dev/null | grep -qx 'にほんご'"
  xdotool key Return
  changed() { [ "$(sample_sum)" != "$before" ]; }
  until_true "the samples do not change to にほんご" changed
  keep japanese
else
  echo "note: uim-xim, uim-anthy or the ja_JP.UTF-8 locale missing: Japanese input not tried"
fi
# Out to another program, then in from it.
text_field "Copied"
xdotool key ctrl+a ctrl+c
until_true "xclip does not get the field's text" sh -c "xclip -o -selection clipboard 2>/dev/null | grep -qx Copied"
printf 'Pasted' | xclip -selection clipboard 2>/dev/null
click_panel 200 20
xdotool key ctrl+a ctrl+v Return
# "Pasted" is six half-em boxes: the sample ends well before where the long default went on.
until_true "the pasted text is not the sample" is_pixel $((180 + 6 * 36 + 40)) "$box_y" "$bg_seen"
keep pasted

# --- save, quit with Ctrl+Q, and find the same settings at the next start --------------------
save_and_expect font_size 72
for field in enable_display_lines enable_antialiasing; do
  [ "$(saved $field)" = false ] || fail "saved $field is not false"
done
xdotool key ctrl+q
wait_for_exit "Ctrl+Q"
start_program second is_pixel "$box_x" "$box_y" "$fg_seen"
snap && keep restarted
[ "$(pixel 730 $((91 + 110 - 1)))" = "$bg_seen" ] || fail "the next start shows guide lines or another size"
[ "$(pixel 100 120)" = "$bg_seen" ] || fail "the next start shows another background"
[ "$(pixel "$box_x" "$box_y")" = "$fg_seen" ] || fail "the next start shows another sample colour"
[ "$(pixel 409 $((top + 45)))" = "$fg_seen" ] || fail "the next start's foreground swatch is another colour"
[ "$(pixel 409 $((top + 61)))" = "$bg_seen" ] || fail "the next start's background swatch is another colour"
# Both options come back unmarked: their labels start where the unmarked hiragana item's does.
snap
x=$(black_runs x 300 $((top - 2)) "$X" $((Y + 1)) | sed -n 2p)
xdotool mousemove --sync $((X + x)) $((Y + top / 2)) click 1
open_menu Option
label_start() {   # label_start INDEX: the first dark column of that item's row
  local y
  y=$(black_runs y "$M_W" "$M_H" "$M_X" "$M_Y" | sed -n "$(($1 + 1))p")
  /usr/bin/convert "$shot" -crop "${M_W}x1+$M_X+$((M_Y + y))" +repage -depth 8 txt:- \
    | awk -F'[,:() ]+' 'NR > 1 && $3 < 96 && $4 < 96 && $5 < 96 { print $1; exit }'
}
unmarked=$(label_start 2)
[ "$(label_start 0)" = "$unmarked" ] || fail "\"Enable Antialiasing\" is marked at the next start"
[ "$(label_start 1)" = "$unmarked" ] || fail "\"Enable Lines\" is marked at the next start"
xdotool mousemove --sync $((X + x)) $((Y + top / 2)) click 1   # the open title again closes it
gone() { ! xdotool search --onlyvisible --name '^Option$' >/dev/null 2>&1; }
until_true "the Option menu does not close" gone

# --- "Quit" from the File menu --------------------------------------------------------------
menu_item 0 1
wait_for_exit "\"Quit\""
echo "PASS: a user's session on Xvfb"
