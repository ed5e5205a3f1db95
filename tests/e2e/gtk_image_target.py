#!/usr/bin/python3
"""A GTK 3 window that takes dropped image data, as an image program would.

    gtk_image_target.py OUT_DIR [TYPE ...]

It accepts the given MIME types (image/png when none is given), in that order of preference, and
writes the bytes of each drop to OUT_DIR/<type with "/" as "_">. The file appears whole: it is
written under a hidden name first and then renamed. Runs until it is killed.
"""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    out_dir = sys.argv[1]
    types = sys.argv[2:] or ["image/png"]

    window = Gtk.Window(title="image target")
    window.set_default_size(500, 300)
    window.connect("destroy", Gtk.main_quit)
    area = Gtk.Label(label="drop an image here")
    window.add(area)

    targets = [Gtk.TargetEntry.new(t, 0, i) for i, t in enumerate(types)]
    area.drag_dest_set(Gtk.DestDefaults.ALL, targets, Gdk.DragAction.COPY)

    def received(_widget, _context, _x, _y, data, _info, _time):
        kind = data.get_data_type().name()
        name = kind.replace("/", "_")
        part = os.path.join(out_dir, "." + name + ".part")
        with open(part, "wb") as f:
            f.write(data.get_data() or b"")
        os.rename(part, os.path.join(out_dir, name))
        print("received %s: %d bytes" % (kind, data.get_length()), flush=True)

    area.connect("drag-data-received", received)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
