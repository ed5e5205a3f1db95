#!/usr/bin/env bash
# Drags a row of the real Glyphwise into Thunar's folder view on a private Xvfb, as a person
# would with xdotool, and checks the file that lands: a PNG of the row's whole picture, typed
# image/png in its user.mime_type attribute, alone in the folder.
#   glyphwise_drag_to_thunar.sh PROGRAM FONTS_CONF WORK_DIR
source "$(dirname "$0")/glyphwise_session.sh"
program=$1 fonts_conf=$2 work=$3

need_program thunar "the file manager the drag goes into"
session_begin "$work"

thunar "$T/drop" >"$T/thunar.log" 2>&1 &
pids+=($!)
find_thunar() { fm=$(xdotool search --onlyvisible --class thunar 2>/dev/null | head -n 1); [ -n "$fm" ]; }
until_true "Thunar showed no window" find_thunar
place_window "$fm" 760 0 520 700
until_true "Thunar's window takes no drops (no XdndAware)" xdnd_aware "$fm"

start_glyphwise "$program" "$fonts_conf"

# Into the empty part of the folder view. Thunar asks for the URI list while the pointer moves,
# so the picture is written before the release; look at the drag image over Thunar meanwhile.
x=1000 y=400
fetched_and_seen() {
  compgen -G "$T/run/glyphwise-drops-*/drag-*/Glyphwise_image_clip.png" >/dev/null &&
    drag_image_seen "$shots/over_thunar.png" "$x" "$y"
}
drag_row 0 "$x" "$y" fetched_and_seen

landed="$T/drop/Glyphwise_image_clip.png"
whole() { pngcheck -q "$landed" >/dev/null 2>&1; }
until_true "no whole PNG in the folder: $(ls -A "$T/drop")" whole
[ "$(ls -A "$T/drop")" = "Glyphwise_image_clip.png" ] || fail "other files in the folder: $(ls -A "$T/drop")"
check_picture "$landed" PNG
type=$(mime_type_of "$landed")
[ "$type" = "image/png" ] || fail "the file's user.mime_type is \"$type\", not image/png"
echo "PASS: a row of Glyphwise dragged into Thunar"
