#!/usr/bin/env bash
# A row of Glyphwise dragged on a real Wayland compositor (sway, headless) as a person would,
# into a GTK 3 window (GDK_BACKEND=wayland) that takes image/png: the row's whole picture arrives.
#   wayland_drag.sh PROGRAM VIRTUAL_POINTER FONTS_CONF GTK_IMAGE_TARGET WORK_DIR
set -uo pipefail
program=$1 pointer_program=$2 fonts_conf=$3 gtk_target=$4 work=$5
mkdir -p "$work"
T=$(mktemp -d "$work/run.XXXXXX")
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/wayland/sway.sh"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -s "$T/bus.pid" ] && kill "$(cat "$T/bus.pid")" 2>/dev/null
  stop_sway
  rm -rf "$T"
}
trap cleanup EXIT

wait_limit=120
until_true() {
  local what=$1 deadline=$((SECONDS + wait_limit))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (after ${wait_limit} s)"
    sleep 0.1
  done
}

/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null \
  || fail "python3-gi or gir1.2-gtk-3.0 is not installed (scripts/install-deps.sh installs them)"
start_sway "$work" "$pointer_program"
# The GTK program's session bus.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$T/bus.address" 4>"$T/bus.pid" 2>/dev/null \
  || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(cat "$T/bus.address")
export GDK_BACKEND=wayland HOME="$T" XDG_CONFIG_HOME="$T/config"

FONTCONFIG_FILE="$fonts_conf" "$program" >"$T/stdout.txt" 2>"$T/stderr.txt" &
pids+=($!)
rect=""
shown() { rect=$(window_rect "$1"); [ -n "$rect" ]; }
until_true "no Glyphwise window" shown "Glyphwise v0.561"
read -r X Y W H <<<"$rect"

# drawn X Y W H: that part of the screen shows some text (a window has drawn itself there).
drawn() {
  grim -g "$1,$2 ${3}x$4" "$T/part.png" 2>/dev/null || return 1
  [ "$(/usr/bin/convert "$T/part.png" -colorspace Gray -threshold 85% -format '%[fx:int(1000*(1-mean))]' info:)" -gt 0 ]
}
# laid_out: the Glyphwise window has drawn itself at its tile's width: its list's scroll bar
# stands at its right edge.
laid_out() {
  rect=$(window_rect "Glyphwise v0.561") && read -r X Y W H <<<"$rect" || return 1
  grim -g "$((X + W - 8)),$((Y + 300)) 1x1" "$T/edge.png" 2>/dev/null || return 1
  [ "$(/usr/bin/convert "$T/edge.png" -format '%[fx:int(255*p{0,0}.r)]' info:)" = 216 ]   # the scroll bar's grey
}
# drag_row_to X Y: presses on the first row's sample, moves along the row and then to the
# point in steps, and releases once the drag's image shows there (the drag has begun: a
# release before that drops nowhere, as it would for a person).
drag_row_to() {
  pointer_to $((X + 250)) $((Y + 130))
  pointer_says press
  local i dx=$(($1 - X - 250)) dy=$(($2 - Y - 130))
  for i in $(seq 1 20); do pointer_says motion $((dx / 20)) 0; done
  for i in $(seq 1 10); do pointer_says motion 0 $((dy / 10)); done
  pointer_says motion $((dx % 20)) $((dy % 10))
  image_there() {
    grim -g "$(($1 + 5)),$(($2 - 25)) 150x50" "$T/icon.png" 2>/dev/null || return 1
    [ "$(/usr/bin/convert "$T/icon.png" -colorspace Gray -threshold 40% -format '%[fx:int(1000*(1-mean))]' info:)" -gt 50 ]
  }
  until_true "the drag's image does not show under the pointer" image_there "$1" "$2"
  pointer_says release
}
# The row's picture: a PNG of its size, dark inside its first glyph, light between glyphs.
check_picture() {
  local got
  got=$(/usr/bin/identify -format '%m %w %h\n' "$1" 2>/dev/null | head -n 1)
  [ "$got" = "PNG 459 49" ] || fail "$1 is \"$got\", not a PNG of 459 x 49"
  [ "$(/usr/bin/convert "$1" -colorspace Gray -format '%[fx:int(255*p{12,20}.r)]' info:)" -lt 64 ] \
    || fail "$1 is not dark inside its first glyph"
  [ "$(/usr/bin/convert "$1" -colorspace Gray -format '%[fx:int(255*p{25,20}.r)]' info:)" -gt 192 ] \
    || fail "$1 is not light between its glyphs"
}

# --- into a GTK window that takes image/png -------------------------------------------------------
mkdir -p "$T/gtk"
/usr/bin/python3 "$gtk_target" "$T/gtk" image/png >"$T/gtk.log" 2>&1 &
gtk=$!
pids+=($gtk)
until_true "the GTK window did not show" shown "image target"
read -r GX GY GW GH <<<"$rect"
until_true "the GTK window did not draw itself" drawn "$GX" "$GY" "$GW" "$GH"
until_true "the Glyphwise window does not make room for the GTK one" laid_out
drag_row_to $((GX + GW / 4)) $((GY + GH / 4))
until_true "no image/png came to the GTK window: $(cat "$T/gtk.log")" test -e "$T/gtk/image_png"
check_picture "$T/gtk/image_png"
kill "$gtk"

echo "PASS: a row dragged into a GTK window on sway"
