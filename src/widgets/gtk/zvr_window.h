// The widget library's repaint convention. Elements draw into a window's back-buffer
// pixmap, which carries the GdkWindow that shows it as object data under "zvrwindow";
// after drawing, each primitive invalidates the rectangle it drew on that window, and
// the window's expose handler copies the back buffer to the screen. GUI thread only.
#pragma once

#include <gdk/gdk.h>

namespace V2OR {

inline constexpr char kZvrWindowKey[] = "zvrwindow";

// Tags the drawable with the window that shows it (the tag holds a reference on the
// window, so a drawable never names a freed one); null removes the tag.
void SetZvrWindow(GdkDrawable* drawable, GdkWindow* window);
// The window the drawable names, or null.
GdkWindow* GetZvrWindow(GdkDrawable* drawable);
// Invalidates the rectangle on the drawable's window, children not included; false
// when the drawable names none. An empty rectangle invalidates nothing.
bool InvalidateZvrWindow(GdkDrawable* drawable, int x, int y, int width, int height);

}  // namespace V2OR
