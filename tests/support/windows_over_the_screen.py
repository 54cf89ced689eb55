"""Prints the windows shown over the screen that no window manager placed, one line each:
"NAME X Y WIDTH HEIGHT" of every child of the root window that is viewable and either
override-redirect or named NAME (the first argument, if given); nothing when there is
none. A window that goes while it is looked at is left out. Needs python3-xlib."""

import sys

from Xlib import X, display, error


def main():
    named = sys.argv[1] if len(sys.argv) > 1 else None
    root = display.Display().screen().root
    for child in root.query_tree().children:
        try:
            attributes = child.get_attributes()
            if attributes.map_state != X.IsViewable:
                continue
            name = child.get_wm_name() or ""
            if isinstance(name, bytes):
                name = name.decode("latin-1")
            if not attributes.override_redirect and name != named:
                continue
            place = child.get_geometry()
        except error.XError:
            continue
        print("%s %d %d %d %d" % (name or "-", place.x, place.y, place.width, place.height))


if __name__ == "__main__":
    main()
