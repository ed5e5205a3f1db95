#!/usr/bin/env bash
# Japanese typed through an input method on a real Wayland compositor (sway, headless): a scripted
# input method (input-method-v2) composes "にほ" over the sample field's caret and commits
# "にほんご", which the field holds (seen through the primary selection) and the samples show; the
# method is off while the list has the focus and on again with the field; killed in the middle of a composition, it leaves the composition gone and the field typing
# plain keys; a new one takes over. Screenshots stay in the work folder.
#   wayland_input_method.sh PROGRAM VIRTUAL_POINTER INPUT_METHOD FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 pointer_program=$2 method_program=$3 fonts_conf=$4 work=$5
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
shot="$work/input-method.png"
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/wayland/sway.sh"

app="" method=""
cleanup() {
  [ -n "$method" ] && kill "$method" 2>/dev/null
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
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (after ${wait_limit} s; ${SECONDS} s into the test)"
    sleep 0.1
  done
}

X=0 Y=0
snap() { grim "$shot" 2>/dev/null; }
keep() { cp "$shot" "$work/$1.png"; }
pixel() {
  /usr/bin/convert "$shot" -format "%[fx:int(255*p{$((X + $1)),$((Y + $2))}.r)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.g)],%[fx:int(255*p{$((X + $1)),$((Y + $2))}.b)]" info:
}
is_pixel() { snap && [ "$(pixel "$1" "$2")" = "$3" ]; }
# The panel starts under the menu bar: the first white below it is the sample field's inside,
# 12 below the panel's top.
find_panel_top() {
  snap
  local first
  first=$(/usr/bin/convert "$shot" -crop "1x92+$((X + 250))+$Y" txt:- \
    | awk -F'[,:]' 'NR > 1 { white = /#FFFFFF/ } NR > 1 && white && seen_grey { print $2; exit }
                    NR > 1 && !white { seen_grey = 1 }')
  [ -n "$first" ] || fail "no sample-text field in the panel"
  top=$((first - 12))
}
# Checksums of parts of the window: the sample field right of an empty field's caret (left of
# where the pointer rests), and the list of samples.
field_sum() { snap && /usr/bin/convert "$shot" -crop "120x12+$((X + 58))+$((Y + top + 14))" +repage rgb:- | md5sum; }
list_sum() { snap && /usr/bin/convert "$shot" -crop "1260x680+$X+$((Y + 92))" +repage rgb:- | md5sum; }
field_is() { [ "$(field_sum)" = "$1" ]; }
field_is_not() { [ "$(field_sum)" != "$1" ]; }
primary_is() { [ "$(timeout 10 wl-paste --primary -n 2>/dev/null)" = "$1" ]; }
# The field's whole text, as the selection it becomes.
field_holds() { keys -M ctrl a -m ctrl; primary_is "$1"; }
# The caret rectangle last sent, "X Y W H" in window coordinates.
cursor_rect() {
  grep -ao 'set_cursor_rectangle([-0-9, ]*)' "$work/stderr.txt" | tail -n 1 | sed 's/[^-0-9]\+/ /g; s/^ //'
}

# The input method, spoken to through two pipes: say COMMAND ANSWER.
start_method() {
  rm -f "$work/method.in" "$work/method.out"
  mkfifo "$work/method.in" "$work/method.out"
  "$method_program" <"$work/method.in" >"$work/method.out" 2>>"$work/method.err" &
  method=$!
  exec 7>"$work/method.in" 8<"$work/method.out"
}
say() {
  local answer=""
  echo "$1" >&7
  read -r -t "$wait_limit" answer <&8
  [ "$answer" = "$2" ] || fail "the input method answered '$answer' to '$1', not '$2': $(cat "$work/method.err")"
}

start_sway "$work" "$pointer_program"
# The requests the program sends, logged by libwayland, show the caret's rectangle as the
# compositor gets it (this sway has no input method pop-ups that would tell the method).
WAYLAND_DEBUG=client FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
app=$!
rect=""
shown() {
  kill -0 "$app" 2>/dev/null || fail "the program ended before showing a window: $(cat "$work/stderr.txt")"
  rect=$(window_rect "Glyphwise v0.561")
  [ -n "$rect" ]
}
until_true "no window titled \"Glyphwise v0.561\"" shown
read -r X Y _ _ <<<"$rect"
until_true "the window does not show its rows" is_pixel 730 $((91 + 74 - 1)) "200,200,250"
find_panel_top

# The sample field, emptied, with the keyboard.
click_at $((X + 200)) $((Y + top + 20))
keys -M ctrl a -m ctrl
keys x
until_true "the sample field does not take keys" field_holds x
keys -k BackSpace
empty=""
settled_field() { local a; a=$(field_sum); empty=$(field_sum); [ "$a" = "$empty" ]; }
until_true "the empty field does not settle" settled_field
samples=$(list_sum)

# --- a composition over the caret, then the commit --------------------------------------------
start_method
say wait-active active
read -r cx cy cw ch <<<"$(cursor_rect)"
[ -n "$ch" ] && [ "$cx" -ge 48 ] && [ "$cx" -le 60 ] && [ "$cy" -ge $((top + 8)) ] && [ "$ch" -ge 8 ] \
  && [ $((cy + ch)) -le $((top + 32)) ] || fail "the caret rectangle $(cursor_rect) is not the empty field's caret"
say "preedit にほ" done
until_true "the composition does not show right of the field's caret" field_is_not "$empty"
snap && keep composing
say "commit にほんご" done
until_true "the field does not hold the committed にほんご" field_holds "にほんご"
caret_moved() { local x; read -r x _ <<<"$(cursor_rect)"; [ "$x" -ge $((cx + 20)) ]; }
until_true "the caret rectangle does not follow the caret past the commit ($(cursor_rect))" caret_moved
keys -k Return
samples_changed() { [ "$(list_sum)" != "$samples" ]; }
until_true "the samples do not change to the committed text" samples_changed
snap && keep committed

# --- on only while a view that takes text has the focus --------------------------------------------
click_at $((X + 600)) $((Y + 400))
say wait-inactive inactive
click_at $((X + 200)) $((Y + top + 20))
say wait-active active

# --- the input method killed in the middle of a composition -------------------------------------
keys -M ctrl a -m ctrl
keys -k BackSpace
until_true "the field is not empty again" field_is "$empty"
say "preedit ご" done
until_true "the second composition does not show" field_is_not "$empty"
kill -KILL "$method"
wait "$method" 2>/dev/null
method=""
exec 7>&- 8<&-
until_true "the composition stays after its input method died" field_is "$empty"
keys ok
until_true "plain keys do not reach the field after the input method died" field_holds ok
kill -0 "$app" 2>/dev/null || fail "the program ended with its input method: $(cat "$work/stderr.txt")"
snap && keep method-gone

# --- a new input method takes over ----------------------------------------------------------------
start_method
say wait-active active
say "commit にほんご" done
until_true "a new input method's commit does not reach the field" field_holds "にほんご"

keys -M ctrl q -m ctrl
deadline=$((SECONDS + wait_limit))
while kill -0 "$app" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the program did not quit on Ctrl+Q"
  sleep 0.1
done
wait "$app"
status=$?
app=""
[ "$status" = 0 ] || fail "exit status $status after Ctrl+Q"
echo "PASS: Japanese through an input method on sway"
