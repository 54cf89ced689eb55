/*
 * Cairo helpers for the art generator: setting a source colour, adding a rectangle path with
 * chosen rounded corners, and writing bytes out as C string text.
 */
#include "art.h"

#include <algorithm>
#include <numbers>

namespace artgen {

void SetColour(cairo_t* cr, const Rgba& colour)
{
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
}

void AddRoundedRect(cairo_t* cr, double x, double y, double width, double height, double radius,
                    bool topLeft, bool topRight, bool bottomRight, bool bottomLeft)
{
    // The radius is held to half the shorter side so that opposite arcs can at most meet. For
    // example, 10 by 4 with radius 5 draws arcs of radius 2.
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
    const double quarter = std::numbers::pi / 2;
    // The path runs clockwise from the top left. A rounded first corner needs no move, and each
    // later arc is joined by a line from the previous corner.
    cairo_new_sub_path(cr);
    if (topLeft)
        cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
    else
        cairo_move_to(cr, x, y);
    if (topRight)
        cairo_arc(cr, x + width - r, y + r, r, 3 * quarter, 4 * quarter);
    else
        cairo_line_to(cr, x + width, y);
    if (bottomRight)
        cairo_arc(cr, x + width - r, y + height - r, r, 0, quarter);
    else
        cairo_line_to(cr, x + width, y + height);
    if (bottomLeft)
        cairo_arc(cr, x + r, y + height - r, r, quarter, 2 * quarter);
    else
        cairo_line_to(cr, x, y + height);
    cairo_close_path(cr);
}

void WriteByteLiteral(std::ostringstream& out, const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    // Each run of up to 32 bytes starts its own indented, quoted line. No bytes writes nothing.
    for (size_t i = 0; i < bytes.size(); i += 32) {
        out << "\n    \"";
        for (size_t j = i; j < bytes.size() && j < i + 32; ++j)
            out << "\\x" << digits[bytes[j] >> 4] << digits[bytes[j] & 15];
        out << '"';
    }
}

}  // namespace artgen
