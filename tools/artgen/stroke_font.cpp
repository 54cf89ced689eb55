/*
 * Turns text into a stroked path from a built-in table of polylines, so lettering never goes
 * through a font. AddTextPath parses each character's stroke string into move_to and line_to calls
 * on a grid scaled to the requested height. TextWidth gives the width of that path, and
 * DrawCentredText uses both to stroke a centred string with round caps and joins.
 */
#include "stroke_font.h"

#include <charconv>
#include <cstring>

namespace artgen {

namespace {

// Polylines on a 4 x 6 grid (x right, y down), "x,y" points separated by spaces and
// strokes by '|'. Round letters are octagons: with round joins they read as curves.
const char* GlyphStrokes(char c)
{
    // Any character without a case, the space included, yields an empty string, which draws
    // nothing but still takes its advance. Dots are strokes a fraction of a unit long, such as
    // "2,5.8 2,6", which round caps turn into points.
    switch (c) {
    case 'A': return "0,6 2,0 4,6|0.67,4 3.33,4";
    case 'B': return "0,0 0,6 3,6 4,5 4,4 3,3 0,3|0,0 3,0 4,1 4,2 3,3";
    case 'C': return "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5";
    case 'D': return "0,0 0,6 2.5,6 4,4.5 4,1.5 2.5,0 0,0";
    case 'E': return "4,0 0,0 0,6 4,6|0,3 3,3";
    case 'F': return "4,0 0,0 0,6|0,3 3,3";
    case 'G': return "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3 2,3";
    case 'H': return "0,0 0,6|4,0 4,6|0,3 4,3";
    case 'I': return "1,0 3,0|2,0 2,6|1,6 3,6";
    case 'J': return "4,0 4,5 3,6 1,6 0,5";
    case 'K': return "0,0 0,6|4,0 0,4|1.3,2.7 4,6";
    case 'L': return "0,0 0,6 4,6";
    case 'M': return "0,6 0,0 2,3 4,0 4,6";
    case 'N': return "0,6 0,0 4,6 4,0";
    case 'O': return "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0";
    case 'P': return "0,6 0,0 3,0 4,1 4,2 3,3 0,3";
    case 'Q': return "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.5,4.5 4,6";
    case 'R': return "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6";
    case 'S': return "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5";
    case 'T': return "0,0 4,0|2,0 2,6";
    case 'U': return "0,0 0,5 1,6 3,6 4,5 4,0";
    case 'V': return "0,0 2,6 4,0";
    case 'W': return "0,0 1,6 2,3 3,6 4,0";
    case 'X': return "0,0 4,6|4,0 0,6";
    case 'Y': return "0,0 2,3 4,0|2,3 2,6";
    case 'Z': return "0,0 4,0 0,6 4,6";
    case '0': return "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|3.5,1 0.5,5";
    case '1': return "1,1 2,0 2,6|1,6 3,6";
    case '2': return "0,1 1,0 3,0 4,1 4,2 0,6 4,6";
    case '3': return "0,1 1,0 3,0 4,1 4,2 3,3 4,4 4,5 3,6 1,6 0,5|1.5,3 3,3";
    case '4': return "3,6 3,0 0,4 4,4";
    case '5': return "4,0 0,0 0,3 3,3 4,4 4,5 3,6 1,6 0,5";
    case '6': return "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3";
    case '7': return "0,0 4,0 1.5,6";
    case '8': return "1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3|1,3 0,2 0,1 1,0";
    case '9': return "0,5 1,6 3,6 4,5 4,1 3,0 1,0 0,1 0,2 1,3 4,3";
    case '?': return "0,1 1,0 3,0 4,1 4,2 2,3.5 2,4.3|2,5.8 2,6";
    case '!': return "2,0 2,4.2|2,5.8 2,6";
    case '-': return "0.5,3 3.5,3";
    case '+': return "0.5,3 3.5,3|2,1.5 2,4.5";
    case ':': return "2,1.8 2,2|2,4.8 2,5";
    case '.': return "2,5.8 2,6";
    case '%': return "0,6 4,0|0,0 1,0 1,1 0,1 0,0|3,5 4,5 4,6 3,6 3,5";
    default: return "";
    }
}

// A glyph is 4 units wide, so an advance of 5 leaves a one-unit gap between letters.
constexpr double kAdvance = 5.0;
constexpr double kGridHeight = 6.0;

}  // namespace

void AddTextPath(cairo_t* cr, std::string_view text, double x, double y, double height)
{
    // One grid unit in pixels: height 12 gives 2, so each glyph spans 8 pixels and the next one
    // starts 10 pixels along.
    const double unit = height / kGridHeight;
    for (size_t i = 0; i < text.size(); ++i) {
        const double originX = x + static_cast<double>(i) * kAdvance * unit;
        const char* p = GlyphStrokes(text[i]);
        const char* const last = p + std::strlen(p);
        // Reset at the start of every glyph and after each '|', so every stroke opens with a
        // move_to instead of joining the previous one.
        bool first = true;
        while (p < last) {
            if (*p == '|') {
                first = true;
                ++p;
                continue;
            }
            if (*p == ' ') {
                ++p;
                continue;
            }
            // The grid is written in this file, so the numbers are well formed.
            double gx = 0;
            double gy = 0;
            // Reads x up to the comma, then y from just after it. The returned pointer lands on
            // the following space, on '|' or on the end of the string.
            const char* comma = std::from_chars(p, last, gx).ptr;
            p = std::from_chars(comma + 1, last, gy).ptr;
            const double px = originX + gx * unit;
            const double py = y + gy * unit;
            if (first)
                cairo_move_to(cr, px, py);
            else
                cairo_line_to(cr, px, py);
            first = false;
        }
    }
}

double TextWidth(std::string_view text, double height)
{
    if (text.empty())
        return 0;
    const double unit = height / kGridHeight;
    // The gap after the last glyph is left out: "AB" at height 12 gives (2 × 5 − 1) × 2 = 18.
    return (static_cast<double>(text.size()) * kAdvance - 1.0) * unit;
}

void DrawCentredText(cairo_t* cr, std::string_view text, double cx, double cy, double height, double lineWidth)
{
    cairo_save(cr);
    // Drops any path the caller left pending, so only the text is stroked. The save and restore
    // keep the line width, cap and join set here from reaching the caller, while the source colour
    // stays the caller's.
    cairo_new_path(cr);
    // The grid spans exactly the height, so putting the top at cy − height / 2 centres the letters
    // vertically.
    AddTextPath(cr, text, cx - TextWidth(text, height) / 2, cy - height / 2, height);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace artgen
