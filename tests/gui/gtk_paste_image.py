#!/usr/bin/python3
# A GTK 3 program pasting an image: prints the clipboard picture's width and height, or "none".
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

pixbuf = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_image()
if pixbuf is None:
    print("none")
    sys.exit(1)
print(pixbuf.get_width(), pixbuf.get_height())
