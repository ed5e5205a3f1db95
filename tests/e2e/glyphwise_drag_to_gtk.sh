#!/usr/bin/env bash
# Drags a row of the real Glyphwise into a GTK 3 window that takes image data on a private Xvfb,
# as a person would with xdotool, and checks what arrives for image/png: the row's whole picture.
#   glyphwise_drag_to_gtk.sh PROGRAM FONTS_CONF GTK_IMAGE_TARGET WORK_DIR
source "$(dirname "$0")/glyphwise_session.sh"
program=$1 fonts_conf=$2 gtk_target=$3 work=$4

/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
  skip "python3-gi or gir1.2-gtk-3.0 is not installed (the GTK window the drag goes into)"
need_program pngcheck "it checks the PNG that arrives"
session_begin "$work"

start_glyphwise "$program" "$fonts_conf"
start_gtk_target "$gtk_target" "$T/drop" image/png

x=$((gtk_x + 250)) y=$((gtk_y + 150))
drag_row 0 "$x" "$y" drag_image_seen "$shots/over_gtk.png" "$x" "$y"

received="$T/drop/image_png"
until_true "no image/png came to the GTK window: $(cat "$T/gtk.log")" test -e "$received"
pngcheck -q "$received" >/dev/null 2>&1 || fail "what came for image/png is no PNG"
check_picture "$received" PNG
echo "PASS: a row of Glyphwise dragged into a GTK window as image/png"
