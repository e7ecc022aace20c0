#!/usr/bin/python3
"""A plain GTK window for the harness's own tests, until the player has a
window: a title, a menu bar and a drawing area painted in one colour.

  testwindow.py TITLE RRGGBB [RRGGBB ...]

Each key press shows the next colour; pointer motion over the drawing area
shows the last colour while the pointer is inside it; Ctrl+Q ends the program
with status 0.
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def parse_colour(text):
    value = int(text, 16)
    return ((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    title, colours = argv[1], [parse_colour(c) for c in argv[2:]]
    state = {"index": 0, "inside": False}

    window = Gtk.Window(title=title)
    window.set_default_size(400, 300)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    menubar = Gtk.MenuBar()
    menubar.append(Gtk.MenuItem(label="File"))
    box.pack_start(menubar, False, False, 0)
    area = Gtk.DrawingArea()
    area.add_events(Gdk.EventMask.POINTER_MOTION_MASK | Gdk.EventMask.LEAVE_NOTIFY_MASK)
    box.pack_start(area, True, True, 0)
    window.add(box)

    def draw(_widget, cr):
        colour = colours[-1] if state["inside"] else colours[state["index"] % len(colours)]
        cr.set_source_rgb(*colour)
        cr.paint()

    def key(_widget, event):
        if event.state & Gdk.ModifierType.CONTROL_MASK and Gdk.keyval_to_lower(event.keyval) == Gdk.KEY_q:
            Gtk.main_quit()
            return True
        state["index"] += 1
        area.queue_draw()
        return True

    def motion(_widget, _event):
        state["inside"] = True
        area.queue_draw()

    def leave(_widget, _event):
        state["inside"] = False
        area.queue_draw()

    area.connect("draw", draw)
    area.connect("motion-notify-event", motion)
    area.connect("leave-notify-event", leave)
    window.connect("key-press-event", key)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
