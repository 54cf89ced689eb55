// GDK's X11 interface and Xlib for the sources that speak to the X server directly.
// Xlib's None and BadLength macros go at once: they would replace the enumerators of those
// names (PixdataError) in every source compiled after the including one in the same unit
// (a unity build). Sources that need the macros' values use their X11 spelling (0L, 16).
#pragma once

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#undef None
#undef BadLength
