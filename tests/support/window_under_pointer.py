"""Prints where the top-level window under the pointer lies on the screen: a line
"X Y WIDTH HEIGHT" of the root window's child that holds the pointer (popups included,
which carry no window manager state), or "none". Needs python3-xlib (Debian's python3)."""

from Xlib import display


def main():
    root = display.Display().screen().root
    child = root.query_pointer().child
    if not child:
        print("none")
        return
    place = child.get_geometry()
    print("%d %d %d %d" % (place.x, place.y, place.width, place.height))


if __name__ == "__main__":
    main()
