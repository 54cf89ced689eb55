// Reading back what a drawable shows, for the blends that composite over it: the part of
// a box that lies on the drawable, and its pixels. GUI thread only.
#pragma once

#include <gdk/gdk.h>

namespace V2OR {

// The intersection of the box (x, y, width, height) with the drawable's area, negative
// x and y included; false when it is empty (the box is then untouched).
bool ClipToDrawable(GdkDrawable* drawable, int& x, int& y, int& width, int& height);
// A new RGB pixbuf of the drawable's pixels in the rectangle, which must lie on it; null
// when they cannot be read (no colormap fits the drawable).
GdkPixbuf* ReadDrawablePixels(GdkDrawable* drawable, int x, int y, int width, int height);

}  // namespace V2OR
