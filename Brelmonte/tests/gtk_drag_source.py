#!/usr/bin/python3
"""A GTK 3 peer that offers files by drag and drop, as a file manager does.

Usage: gtk_drag_source.py READY_FILE PATH...

Shows a 160 x 120 window at the top left corner of the screen whose whole
area is a drag source of the paths as text/uri-list (and as text/plain,
one path a line). Once the window is mapped it writes "ready" to
READY_FILE; after a drop it writes "dropped <action>" there. It ends when
its window is closed or after two minutes.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    ready, paths = sys.argv[1], sys.argv[2:]
    uris = [GLib.filename_to_uri(p, None) for p in paths]

    def say(text):
        with open(ready, "w", encoding="utf-8") as f:
            f.write(text + "\n")

    window = Gtk.Window(title="drag source")
    window.set_default_size(160, 120)
    window.move(0, 0)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="files"))
    window.add(box)
    targets = Gtk.TargetList.new([])
    targets.add_uri_targets(0)
    targets.add_text_targets(1)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
    box.drag_source_set_target_list(targets)

    def data_get(_widget, _context, selection, info, _time):
        if info == 0:
            selection.set_uris(uris)
        else:
            selection.set_text("\n".join(paths), -1)

    def drag_end(_widget, context):
        say("dropped %d" % int(context.get_selected_action()))

    box.connect("drag-data-get", data_get)
    box.connect("drag-end", drag_end)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: say("ready") or False)
    GLib.timeout_add_seconds(120, Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
