"""Prints where each mapped top-level window lies on the screen: a line "X Y WIDTH HEIGHT"
for each viewable child of the root window (popups included, which carry no window
manager state), bottom to top. Needs python3-xlib (Debian's python3)."""

from Xlib import X, display, error


def main():
    root = display.Display().screen().root
    for child in root.query_tree().children:
        try:
            if child.get_attributes().map_state != X.IsViewable:
                continue
            place = child.get_geometry()
        except error.XError:
            continue  # gone meanwhile
        print("%d %d %d %d" % (place.x, place.y, place.width, place.height))


if __name__ == "__main__":
    main()
