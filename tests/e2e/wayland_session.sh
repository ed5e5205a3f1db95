#!/usr/bin/env bash
# A person's session with Glyphwise on a real Wayland compositor (sway, headless), checked by
# pixels (grim) and output: a size typed, the clipboard and the primary selection both ways with
# wl-clipboard, "Copy Image", the Option menu, "Info" from a right-click, a colour
# through its chooser, the wheel and smooth scrolling, a held key's repeat, the setting saved and found again at the next start, Ctrl+Q,
# "Quit" from the File menu; the same window at scale 2, as sharp; and the compositor going
# away, which ends the program with one line and status 1. Screenshots stay in the work folder.
#   wayland_session.sh PROGRAM VIRTUAL_POINTER FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 pointer_program=$2 fonts_conf=$3 work=$4
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
shot="$work/session.png"
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/wayland/sway.sh"

app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  stop_sway
  rm -rf "$config"
}
trap cleanup EXIT

# Each wait is for a condition, with a deadline of its own that only ends a run that cannot succeed.
wait_limit=120
until_true() {
  local what=$1 deadline=$((SECONDS + wait_limit))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (after ${wait_limit} s; ${SECONDS} s into the session)"
    sleep 0.1
  done
}

X=0 Y=0 S=1   # the main window's place and the output's scale: screenshot pixel = (X + x) * S
snap() { grim "$shot" 2>/dev/null; }
keep() { cp "$shot" "$work/$1.png"; }
# pixel X Y: the colour at a window point (logical) of the last screenshot, as "r,g,b".
pixel() {
  local px=$(((X + $1) * S)) py=$(((Y + $2) * S))
  /usr/bin/convert "$shot" -format "%[fx:int(255*p{$px,$py}.r)],%[fx:int(255*p{$px,$py}.g)],%[fx:int(255*p{$px,$py}.b)]" info:
}
is_pixel() { snap && [ "$(pixel "$1" "$2")" = "$3" ]; }
not_pixel() { snap && [ "$(pixel "$1" "$2")" != "$3" ]; }
# row_guide ROW COLOUR HEIGHT: the descent guide at the bottom of a row of that height.
row_guide() { is_pixel 730 $((91 + $3 * ($1 + 1) - 1)) "$2"; }

# The panel starts under the menu bar: the first white below it is the sample field's inside,
# 12 below the panel's top.
find_panel_top() {
  snap
  local first
  first=$(/usr/bin/convert "$shot" -crop "1x$((92 * S))+$(((X + 250) * S))+$((Y * S))" txt:- \
    | awk -F'[,:]' 'NR > 1 { white = /#FFFFFF/ } NR > 1 && white && seen_grey { print $2; exit }
                    NR > 1 && !white { seen_grey = 1 }')
  [ -n "$first" ] || fail "no sample-text field in the panel"
  top=$((first / S - 12))
}
click_window() { click_at $((X + $1)) $((Y + $2)) "${3:-1}"; }
click_panel() { click_window "$1" $((top + $2)) "${3:-1}"; }
field_text() {   # field_text X Y TEXT: replaces a field's text
  click_panel "$1" "$2"
  keys -M ctrl a -m ctrl
  keys "$3"
}

start_program() {   # start_program NAME CONDITION...: until the window shows the condition
  FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" "$program" >"$work/stdout-$1.txt" 2>"$work/stderr-$1.txt" &
  app=$!
  local rect=""
  shown() {
    kill -0 "$app" 2>/dev/null || fail "the program ended before showing a window: $(cat "$work/stderr-$1.txt")"
    rect=$(window_rect "Glyphwise v0.561")
    [ -n "$rect" ]
  }
  until_true "no window titled \"Glyphwise v0.561\"" shown
  read -r X Y _ _ <<<"$rect"
  until_true "the window does not show its rows" "${@:2}"
  find_panel_top
}
wait_for_exit() {
  local deadline=$((SECONDS + wait_limit))
  while kill -0 "$app" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the program did not quit ($1)"
    sleep 0.1
  done
  wait "$app"
  local status=$?
  app=""
  [ "$status" = "${2:-0}" ] || fail "exit status $status after $1"
}

# Menus: a click on the title opens the pop-up; once it shows (the point below the title
# changes), its items are the runs of rows with dark pixels in its label column, and a click
# chooses one. open_menu X Y BUTTON PROBE_X PROBE_Y: clicks there, waits for the probe to change.
open_menu() {
  snap
  local before
  before=$(pixel "$4" "$5")
  click_window "$1" "$2" "$3"
  until_true "no menu opened at $1,$2" not_pixel "$4" "$5" "$before"
}
# choose_item INDEX LEFT TOP WIDTH HEIGHT: the item in that part of the open menu (window coordinates).
choose_item() {
  local y
  snap
  y=$(/usr/bin/convert "$shot" -crop "$(($4 * S))x$(($5 * S))+$(((X + $2) * S))+$(((Y + $3) * S))" +repage -depth 8 txt:- \
    | awk -F'[,:() ]+' -v scale="$S" '
      NR > 1 && $3 < 96 && $4 < 96 && $5 < 96 { black[int($2 / scale)] = 1 }
      END {
        start = -1
        for (i = 0; i <= 2001; i++) {
          if (i in black) { if (start < 0) start = i; last = i }
          else if (start >= 0 && i > last + 3) { print int((start + last) / 2); start = -1 }
        }
      }' | sed -n "$(($1 + 1))p")
  [ -n "$y" ] || fail "the open menu has no item $1"
  click_window $(($2 + $4 / 2)) $(($3 + y))
}
# The bar's titles, in window coordinates: "File" at 20, "Option" at 67, half the bar's height.
option_item() {   # 0 antialiasing, 1 lines, 2 hiragana, 3 save
  open_menu 67 $((top / 2)) 1 150 $((top + 8))
  choose_item "$1" 50 $((top + 2)) 120 110
  until_true "the Option menu does not close" is_pixel 150 $((top + 8)) "$panel_colour"
}

saved() {   # saved FIELD: the first value of a field of the settings file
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

start_sway "$work" "$pointer_program"
start_program first row_guide 0 "200,200,250" 74
snap && keep start
panel_colour=$(pixel 150 $((top + 8)))

# --- a size typed into its field ---------------------------------------------------------------
field_text 70 44 72 && keys -k Return
until_true "typing 72 and Enter does not give 110-pixel rows" row_guide 0 "200,200,250" 110
keep size-72

# --- a sample typed: its first letter's box is gone where "Hello" is shorter ----------------------
# The list with its scroll bar, as a checksum of its pixels.
sample_sum() { snap && /usr/bin/convert "$shot" -crop "$((1260 * S))x$((680 * S))+$((X * S))+$(((Y + 92) * S))" +repage rgb:- | md5sum; }
before=$(sample_sum)
field_text 200 20 "Hi" && keys -k Return
changed() { [ "$(sample_sum)" != "$before" ]; }
until_true "the samples do not change to the typed text" changed
keep sample

# --- copied out to another program (wl-paste), with every text type ---------------------------------
field_text 200 20 "Copied" && keys -M ctrl a -m ctrl && keys -M ctrl c -m ctrl
pasted() { [ "$(timeout 10 wl-paste -n 2>/dev/null)" = Copied ]; }
until_true "wl-paste does not get the field's text" pasted
types=$(timeout 10 wl-paste --list-types | tr '\n' ' ')
[ "$types" = "text/plain;charset=utf-8 UTF8_STRING text/plain TEXT STRING " ] || fail "the clipboard offers $types"
# The selected text is the primary selection; another program's clipboard comes in by Ctrl+V.
primary_is() { [ "$(timeout 10 wl-paste --primary -n 2>/dev/null)" = "$1" ]; }
until_true "wl-paste --primary does not get the selected text" primary_is Copied
printf 'Pasted' | wl-copy 2>/dev/null
click_panel 200 20
keys -M ctrl a -m ctrl -M ctrl v -m ctrl
keys -M ctrl a -m ctrl
until_true "Ctrl+V does not bring in wl-copy's text (seen as the new selection)" primary_is Pasted
field_text 200 20 "Hi" && keys -k Return

# --- the Option menu: "Enable Lines" hides the guides ---------------------------------------------
option_item 1
until_true "\"Enable Lines\" does not hide the guide lines" row_guide 0 "255,255,255" 110
keep no-lines

# --- the wheel scrolls the list by rows; smooth scrolling summed to a notch scrolls the same -------
settled() {   # settled: prints the list's checksum once two in a row agree
  local a b
  a=$(sample_sum)
  while b=$(sample_sum) && [ "$a" != "$b" ]; do a=$b; done
  echo "$a"
}
is_sum() { [ "$(sample_sum)" = "$1" ]; }
pointer_to $((X + 600)) $((Y + 400))
before=$(settled)
wheel 1
until_true "a wheel notch does not scroll the list" changed
one_notch=$(settled)
keep wheel
wheel -1
until_true "a notch back does not scroll the list back" is_sum "$before"
smooth 5
smooth 5
until_true "two halves of a notch of smooth scrolling do not scroll as one notch" is_sum "$one_notch"
wheel -1
until_true "a notch back does not scroll the list back" is_sum "$before"

# --- a held key repeats ----------------------------------------------------------------------------
field_text 200 20 ""
wtype -k Shift_L -P a -s 1500 -p a
keys -M ctrl a -m ctrl
repeated() { local t; t=$(timeout 10 wl-paste --primary -n 2>/dev/null); [ "${#t}" -ge 3 ] && [ -z "${t//a/}" ]; }
until_true "a held key does not repeat" repeated
field_text 200 20 "Hi" && keys -k Return

# --- "Info" from a right-click on a row -----------------------------------------------------------
open_menu 300 $((92 + 110 + 50)) 3 310 $((92 + 110 + 58))
choose_item 0 305 $((92 + 110 + 52)) 100 16
alert=""
alert_shown() { alert=$(window_rect "About This Font"); [ -n "$alert" ]; }
until_true "no \"About This Font\" alert" alert_shown
snap && keep info
keys -k Return
alert_gone() { [ -z "$(window_rect "About This Font")" ]; }
until_true "the alert does not close" alert_gone

# --- "Copy Image" from a right-click: the row's picture, PNG first ---------------------------------
open_menu 300 $((92 + 110 + 50)) 3 310 $((92 + 110 + 58))
choose_item 1 305 $((92 + 110 + 52)) 100 40
png_first() { [ "$(timeout 10 wl-paste --list-types 2>/dev/null | head -n 1)" = image/png ]; }
until_true "the clipboard does not offer image/png first after \"Copy Image\"" png_first
image_types=$(timeout 10 wl-paste --list-types | grep -c '^image/')
[ "$image_types" -ge 3 ] || fail "\"Copy Image\" offers $image_types image types, not every format"
timeout 10 wl-paste -t image/png >"$work/copied.png" || fail "wl-paste -t image/png failed"
/usr/bin/python3 - "$work/copied.png" <<'EOF' || fail "the copied image is no PNG of a row"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
width, height = struct.unpack(">II", data[16:24])
assert width > 100 and 50 < height < 200, f"{width} x {height}"
EOF

# --- a colour through its chooser ---------------------------------------------------------------------
box_x=190 box_y=$((91 + 94 - 20))
click_panel 409 45
chooser=""
chooser_shown() { chooser=$(window_rect "Choose Foreground Color"); [ -n "$chooser" ]; }
until_true "no \"Choose Foreground Color\" window" chooser_shown
read -r CX CY CW CH <<<"$chooser"
red_at=""
red_ramp() {
  snap
  red_at=$(/usr/bin/convert "$shot" -crop "$((CW * S))x$((CH * S))+$((CX * S))+$((CY * S))" +repage -depth 8 txt:- \
    | awk -F'[,:() ]+' 'NR > 1 && $3 >= 240 && $4 <= 16 && $5 <= 16 { print $1, $2, $3 "," $4 "," $5; exit }')
  [ -n "$red_at" ]
}
until_true "the chooser shows no red ramp" red_ramp
set -- $red_at
click_at $((CX + $1 / S)) $((CY + $2 / S))
recoloured() { not_pixel "$box_x" "$box_y" "0,0,0" && [ "$(pixel "$box_x" "$box_y")" = "$(pixel 409 $((top + 45)))" ]; }
until_true "picking red does not recolour the samples and their swatch alike" recoloured
fg_seen=$(pixel "$box_x" "$box_y")
keep foreground
click_panel 409 45
chooser_gone() { [ -z "$(window_rect "Choose Foreground Color")" ]; }
until_true "the chooser does not hide" chooser_gone

# --- saved, Ctrl+Q, and the same at the next start ----------------------------------------------------
save_and_expect font_size 72
[ "$(saved enable_display_lines)" = false ] || fail "saved enable_display_lines is not false"
keys -M ctrl q -m ctrl
wait_for_exit "Ctrl+Q"
start_program second is_pixel "$box_x" "$box_y" "$fg_seen"
snap && keep restarted
# A part of the samples, to set against the same at scale 2.
crop_of() { /usr/bin/convert "$shot" -crop "$((300 * S))x$((60 * S))+$(((X + 180) * S))+$(((Y + 92 + 30) * S))" +repage "$1"; }
crop_of "$work/crop-scale1.png"
[ "$(pixel 730 $((91 + 110 - 1)))" = "255,255,255" ] || fail "the next start shows guide lines or another size"

# --- "Quit" from the File menu ------------------------------------------------------------------------
open_menu 20 $((top / 2)) 1 100 $((top + 8))
choose_item 1 10 $((top + 2)) 100 46
wait_for_exit "\"Quit\""

# --- scale 2: twice the pixels, drawn at that size, never stretched -----------------------------------
stop_sway
SWAY_RESOLUTION=2560x1600 SWAY_SCALE=2 start_sway "$work" "$pointer_program"
S=2
start_program scale2 is_pixel "$box_x" "$box_y" "$fg_seen"
snap && keep scale2
crop_of "$work/crop-scale2.png"
# Sharp: every edge of the samples is as narrow in device pixels as at scale 1, so half as
# much of the area is between the colours; a picture stretched by the compositor blurs them.
/usr/bin/python3 - "$work/crop-scale1.png" "$work/crop-scale2.png" <<'EOF' || fail "the scale 2 samples are not sharp"
import collections, subprocess, sys
def blurred_share(path):
    out = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    pixels = collections.Counter(out[i:i + 3] for i in range(0, len(out), 3))
    total = sum(pixels.values())
    return (total - sum(n for _, n in pixels.most_common(2))) / total   # neither sample nor background
one, two = blurred_share(sys.argv[1]), blurred_share(sys.argv[2])
print(f"between colours: scale 1 {one:.4f}, scale 2 {two:.4f}")
sys.exit(0 if two <= one * 0.75 + 0.001 else 1)
EOF

# --- the compositor gone: one line, status 1 ---------------------------------------------------------
stop_sway
wait_for_exit "the compositor went away" 1
lines=$(grep -c . "$work/stderr-scale2.txt")
grep -q '^glyphwise: lost the connection to the Wayland compositor ".*quitting$' "$work/stderr-scale2.txt" \
  && [ "$lines" = 1 ] || fail "not one line about the compositor gone: $(cat "$work/stderr-scale2.txt")"
echo "PASS: a user's session on sway"
