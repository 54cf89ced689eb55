// Reading back what a drawable shows, for the blends that composite over it: the part of
// a box that lies on the drawable, and its pixels; and plain fills. GUI thread only.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

namespace V2OR {

// The intersection of the box (x, y, width, height) with the drawable's area, negative
// x and y included; false when it is empty (the box is then untouched).
bool ClipToDrawable(GdkDrawable* drawable, int& x, int& y, int& width, int& height);
// A new RGB pixbuf of the drawable's pixels in the rectangle, which must lie on it; null
// when they cannot be read (no colormap fits the drawable).
GdkPixbuf* ReadDrawablePixels(GdkDrawable* drawable, int x, int y, int width, int height);
// Composites the image, its top-left corner at (x, y), at the overall alpha over the part
// of the drawable it covers (read back, blended, drawn again with the GC) and sets
// `drawn` to that part; false, drawing nothing, when it covers none or the drawable
// cannot be read.
bool BlendPixbufOnto(GdkDrawable* drawable, GdkGC* gc, GdkPixbuf* image, int x, int y, int alpha,
                     GdkRectangle& drawn);
// Paints the rectangle in one colour 0xRRGGBB (with a GC of its own).
void FillDrawable(GdkDrawable* drawable, int x, int y, int width, int height, uint32_t rgb);

}  // namespace V2OR
