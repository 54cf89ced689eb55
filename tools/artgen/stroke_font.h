// Letters drawn as stroked paths, so the art never depends on the fonts installed on
// the building machine and two builds give the same pixels.
#pragma once

#include <cairo.h>

#include <string_view>

namespace artgen {

// Adds the path of text to cr: glyphs on a 4 x 6 grid scaled to `height`, with the
// top-left corner of the first glyph at (x, y). The caller strokes it.
void AddTextPath(cairo_t* cr, std::string_view text, double x, double y, double height);

// Width that AddTextPath gives text at that height (advance of 5 grid units a glyph,
// without the gap after the last).
double TextWidth(std::string_view text, double height);

// Strokes text centred on (cx, cy) with round caps and joins.
void DrawCentredText(cairo_t* cr, std::string_view text, double cx, double cy, double height, double lineWidth);

}  // namespace artgen
