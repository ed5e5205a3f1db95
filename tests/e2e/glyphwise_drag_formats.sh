#!/usr/bin/env bash
# Every format the program writes, dragged out of the real Glyphwise on a private Xvfb and
# checked whole where it lands: the row's picture, decoded, in its full size.
#   glyphwise_drag_formats.sh PROGRAM FONTS_CONF GTK_IMAGE_TARGET WORK_DIR [menu]
# Without "menu" the drag offers every format ("auto") and a GTK window that takes only one of
# them asks for it. With "menu" each format is chosen in the "DnD format :" menu first, the GTK
# window prefers PNG (so only a narrowed offer brings it the chosen type), and the same drag into
# Thunar must land a file with the format's extension and type.
source "$(dirname "$0")/glyphwise_session.sh"
program=$1 fonts_conf=$2 gtk_target=$3 work=$4 mode=${5:-auto}

/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
  skip "python3-gi or gir1.2-gtk-3.0 is not installed (the GTK window the drag goes into)"
need_program dwebp "it decodes the WebP that arrives"
[ "$mode" = auto ] || need_program thunar "the file manager the files go into"
session_begin "$work" "glyphwise_drag_formats_$mode"

# type, its item in the format menu, ImageMagick's name for what must arrive, the file name's
# extension. Every format the translators write, in the menu's order ("auto" is item 0).
formats=(
  "image/bmp 1 BMP bmp"
  "image/gif 2 GIF gif"
  "image/jpeg 3 JPEG jpg"
  "image/png 4 PNG png"
  "image/tiff 5 TIFF tif"
  "image/webp 6 WEBP webp"
)

start_glyphwise "$program" "$fonts_conf"
if [ "$mode" = menu ]; then
  thunar "$T/drop" >"$T/thunar.log" 2>&1 &
  pids+=($!)
  find_thunar() { fm=$(xdotool search --onlyvisible --class thunar 2>/dev/null | head -n 1); [ -n "$fm" ]; }
  until_true "Thunar showed no window" find_thunar
  place_window "$fm" 760 0 520 700
  until_true "Thunar's window takes no drops (no XdndAware)" xdnd_aware "$fm"
fi

# Decodes what came and checks it is the picture; WebP goes through its own decoder.
check_arrived() {   # check_arrived FILE FORMAT
  if [ "$2" = WEBP ]; then
    dwebp -quiet "$1" -o "$T/decoded.png" || fail "$1 is no WebP"
    check_picture "$T/decoded.png" PNG
  else
    check_picture "$1" "$2"
  fi
}

for entry in "${formats[@]}"; do
  read -r type item format extension <<<"$entry"
  rm -rf "$T/gtk" && mkdir -p "$T/gtk"
  if [ "$mode" = menu ]; then
    choose_format "$type" "$item"
    start_gtk_target "$gtk_target" "$T/gtk" image/png "$type"
  else
    start_gtk_target "$gtk_target" "$T/gtk" "$type"
  fi

  drag_row 0 $((gtk_x + 250)) $((gtk_y + 150)) true
  received="$T/gtk/${type//\//_}"
  until_true "no $type came to the GTK window: $(ls -A "$T/gtk") $(cat "$T/gtk.log")" test -e "$received"
  [ "$(ls -A "$T/gtk")" = "${type//\//_}" ] || fail "the GTK window got other types: $(ls -A "$T/gtk")"
  check_arrived "$received" "$format"
  stop_process "$gtk_pid"

  if [ "$mode" = menu ]; then
    landed="$T/drop/Glyphwise_image_clip.$extension"
    landed_whole() {
      [ -s "$landed" ] || return 1
      if [ "$format" = WEBP ]; then webpinfo -quiet "$landed" >/dev/null 2>&1; else /usr/bin/identify "$landed" >/dev/null 2>&1; fi
    }
    # Thunar takes the URI list while the pointer moves: its file is written before the release.
    fetched() { compgen -G "$T/run/glyphwise-drops-*/drag-*/Glyphwise_image_clip.$extension" >/dev/null; }
    drag_row 0 1000 400 fetched
    until_true "no whole $landed in the folder: $(ls -A "$T/drop")" landed_whole
    [ "$(ls -A "$T/drop")" = "Glyphwise_image_clip.$extension" ] || fail "other files in the folder: $(ls -A "$T/drop")"
    check_arrived "$landed" "$format"
    [ "$(mime_type_of "$landed")" = "$type" ] || fail "$landed is typed \"$(mime_type_of "$landed")\", not $type"
    rm -f "$landed"
  fi
  echo "ok: $type"
done
echo "PASS: every format arrives whole ($mode)"
