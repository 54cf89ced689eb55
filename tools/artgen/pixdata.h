// Renders an image and serialises it as a GdkPixdata stream: a 24-byte header of six
// big-endian words (magic "GdkP", length, pixel type, rowstride, width, height) and
// raw, non-premultiplied rows top to bottom.
#pragma once

#include <cairo.h>

#include <vector>

#include "art.h"

namespace artgen {

// Draws entry into a new cairo image surface (ARGB32, or RGB24 for RGB images).
// The caller destroys it.
cairo_surface_t* RenderSurface(const ImageEntry& entry);

// The GdkPixdata stream of the rendered image: RGBA with rowstride width x 4, or RGB
// with the row rounded up to 4 bytes (padding zero).
std::vector<unsigned char> EncodePixdata(cairo_surface_t* surface, bool rgb);

}  // namespace artgen
