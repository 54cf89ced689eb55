// Shared vocabulary of the art generator: colours, painters and the image record.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <vector>

namespace artgen {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// No colour at all: what an unused border, highlight or band takes. (`{}` would be opaque
// black: the members' defaults make Rgba{} black at alpha 1.)
constexpr Rgba kClear{0, 0, 0, 0};

// 0xRRGGBB with an alpha of 0..1.
constexpr Rgba Hex(uint32_t rgb, double alpha = 1.0)
{
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

void SetColour(cairo_t* cr, const Rgba& colour);

// Adds a rectangle path whose corners are rounded where the flags say so
// (top-left, top-right, bottom-right, bottom-left).
void AddRoundedRect(cairo_t* cr, double x, double y, double width, double height, double radius,
                    bool topLeft = true, bool topRight = true, bool bottomRight = true, bool bottomLeft = true);

// Draws one image into a cleared surface of width x height pixels.
using Paint = std::function<void(cairo_t* cr, int width, int height)>;

struct ImageEntry {
    int id = 0;
    int width = 0;
    int height = 0;
    bool rgb = false;  // three channels (opaque) instead of four
    Paint paint;
    const char* name = nullptr;  // the contact sheet's label when set, else the id
};

// Bytes as a C string literal, 32 to a line; every byte escaped, so a following
// character can never extend an escape.
void WriteByteLiteral(std::ostringstream& out, const std::vector<unsigned char>& bytes);

}  // namespace artgen
