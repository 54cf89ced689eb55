/*
 * Draws pictograms with cairo on a 32 x 32 design grid and fits them into images of any size.
 * Pictogram returns a Paint closure that works out a square from the image size and margin, then
 * calls DrawGlyph. DrawGlyph translates and scales the context so the grid fills that square, sets
 * round caps and joins, and hands DrawScaled a Pen bound to the palette. Each Pen helper starts
 * its own path and sets its own colour and width, so the glyph cases can call them in any order.
 * The two palettes supply the line, body and accent colours for light and dark backgrounds.
 */
#include "pictograms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "stroke_font.h"

namespace artgen {

namespace {

// Used for every full circle and for angle steps, such as the gear's sixteen steps of kPi / 8.
constexpr double kPi = std::numbers::pi;

// Pen holds a reference to the palette, not a copy; it lives only for one DrawGlyph call, and the
// palette it refers to outlives it.
struct Pen {
    cairo_t* cr;
    const Palette& p;

    // Cairo keeps the line width in the context state, so each stroking helper sets it again
    // rather than inheriting whatever the previous helper left.
    void Width(double w) const { cairo_set_line_width(cr, w); }
    void Line(double x1, double y1, double x2, double y2, const Rgba& c, double w = 2) const
    {
        // A fresh path keeps any leftover path from joining this segment.
        cairo_new_path(cr);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        SetColour(cr, c);
        Width(w);
        cairo_stroke(cr);
    }
    // Fills the current path with fill, then strokes it with line.
    void FillStroke(const Rgba& fill, const Rgba& line, double w = 2) const
    {
        SetColour(cr, fill);
        // fill_preserve keeps the path for the stroke that follows, so the outline is drawn over
        // the edge of the fill.
        cairo_fill_preserve(cr);
        SetColour(cr, line);
        Width(w);
        cairo_stroke(cr);
    }
    void Box(double x, double y, double w, double h, double r, const Rgba& fill, const Rgba& line, double lw = 2) const
    {
        cairo_new_path(cr);
        AddRoundedRect(cr, x, y, w, h, r);
        FillStroke(fill, line, lw);
    }
    void Circle(double cx, double cy, double r, const Rgba& fill, const Rgba& line, double lw = 2) const
    {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        FillStroke(fill, line, lw);
    }
    void Dot(double cx, double cy, double r, const Rgba& fill) const
    {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        SetColour(cr, fill);
        cairo_fill(cr);
    }
    // Takes flat x, y pairs: the first pair starts the path, each later pair adds a corner, and
    // close_path joins back to the start.
    void Polygon(std::initializer_list<double> xy, const Rgba& fill) const
    {
        cairo_new_path(cr);
        auto it = xy.begin();
        cairo_move_to(cr, it[0], it[1]);
        for (it += 2; it != xy.end(); it += 2)
            cairo_line_to(cr, it[0], it[1]);
        cairo_close_path(cr);
        SetColour(cr, fill);
        cairo_fill(cr);
    }
    void Text(const char* text, double cx, double cy, double h, const Rgba& c, double w) const
    {
        SetColour(cr, c);
        DrawCentredText(cr, text, cx, cy, h, w);
    }
    // An arrow from (x1, y1) to (x2, y2) with a head of the given size.
    void Arrow(double x1, double y1, double x2, double y2, double head, const Rgba& c, double w = 2) const
    {
        Line(x1, y1, x2, y2, c, w);
        // save and restore keep the translate and rotate from reaching later drawing.
        cairo_save(cr);
        cairo_translate(cr, x2, y2);
        cairo_rotate(cr, std::atan2(y2 - y1, x2 - x1));
        Polygon({head * 0.3, 0, -head, -head * 0.7, -head, head * 0.7}, c);
        cairo_restore(cr);
    }
    // The stand hangs below the box: a 4-unit neck from the bottom middle, then a 10-unit foot at
    // y + h + 4.5.
    void Monitor(double x, double y, double w, double h, const Rgba& screen) const
    {
        Box(x, y, w, h, 2, screen, p.line);
        Line(x + w / 2, y + h, x + w / 2, y + h + 4, p.line);
        Line(x + w / 2 - 5, y + h + 4.5, x + w / 2 + 5, y + h + 4.5, p.line);
    }
    void Magnifier(double cx, double cy, double r) const
    {
        // The handle runs at 45 degrees from 0.7 r to 1.9 r and is drawn first, so the filled lens
        // covers its inner end.
        Line(cx + r * 0.7, cy + r * 0.7, cx + r * 1.9, cy + r * 1.9, p.line, 4.5);
        Circle(cx, cy, r, p.body, p.line, 2.5);
    }
    // Two rows of five dots at 1/6 to 5/6 of the width, 3.5 units apart, and a short bar near the
    // bottom.
    void Keys(double x, double y, double w, double h) const
    {
        Box(x, y, w, h, 2.5, p.body, p.line);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col)
                Dot(x + w * (col + 1) / 6.0, y + 3.5 + row * 3.5, 1.1, p.line);
        Line(x + w * 0.3, y + h - 3, x + w * 0.7, y + h - 3, p.line, 1.8);
    }
    void Lock(double cx, double top, double size, const Rgba& fill) const
    {
        cairo_new_path(cr);
        // With y growing downwards, the arc from kPi to 2 kPi is the upper half circle, the
        // shackle over the body.
        cairo_arc(cr, cx, top + size * 0.42, size * 0.3, kPi, 2 * kPi);
        SetColour(cr, p.line);
        Width(size * 0.13);
        cairo_stroke(cr);
        Box(cx - size * 0.48, top + size * 0.42, size * 0.96, size * 0.58, size * 0.1, fill, p.line, size * 0.09);
        Dot(cx, top + size * 0.7, size * 0.09, p.line);
    }
};

// Every coordinate here is in the 32-unit grid that DrawGlyph has already scaled to the target
// size.
void DrawScaled(const Pen& d, Glyph glyph)
{
    const Palette& p = d.p;
    cairo_t* cr = d.cr;
    switch (glyph) {
    case Glyph::FullScreen:
    case Glyph::ExitFullScreen: {
        d.Box(5, 7, 22, 18, 2, p.body, p.line);
        // FullScreen arrows run from inside each corner out to it; ExitFullScreen swaps the ends,
        // so the same four pairs point inwards.
        const bool out = glyph == Glyph::FullScreen;
        const double corners[4][4] = {{12, 12, 8, 10}, {20, 12, 24, 10}, {12, 20, 8, 22}, {20, 20, 24, 22}};
        for (const auto& c : corners) {
            if (out)
                d.Arrow(c[0], c[1], c[2], c[3], 3.5, p.accent, 1.8);
            else
                d.Arrow(c[2], c[3], c[0], c[1], 3.5, p.accent, 1.8);
        }
        break;
    }
    case Glyph::View:
        cairo_new_path(cr);
        cairo_move_to(cr, 3, 16);
        cairo_curve_to(cr, 9, 6, 23, 6, 29, 16);
        cairo_curve_to(cr, 23, 26, 9, 26, 3, 16);
        cairo_close_path(cr);
        d.FillStroke(p.body, p.line);
        d.Circle(16, 16, 5.5, p.accent, p.line, 1.5);
        d.Dot(16, 16, 2.2, p.line);
        d.Dot(14, 14, 1.1, Hex(0xFFFFFF, 0.9));
        break;
    case Glyph::Magnify:
        d.Magnifier(13, 13, 8.5);
        d.Dot(10.5, 10.5, 2.5, Hex(0xFFFFFF, 0.7));
        break;
    case Glyph::ZoomIn:
    case Glyph::ZoomOut:
        d.Magnifier(13, 13, 8.5);
        d.Line(9, 13, 17, 13, p.accent, 2.5);
        if (glyph == Glyph::ZoomIn)
            d.Line(13, 9, 13, 17, p.accent, 2.5);
        break;
    case Glyph::ColorQuality:
        // The three circles are composed in a group, which is then painted onto the target in one
        // step.
        cairo_push_group(cr);
        d.Circle(16, 11, 7.5, Hex(0xE53935, 0.85), p.line, 1.2);
        d.Circle(11, 20, 7.5, Hex(0x43A047, 0.85), p.line, 1.2);
        d.Circle(21, 20, 7.5, Hex(0x1E88E5, 0.85), p.line, 1.2);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        break;
    case Glyph::Resolution:
        d.Monitor(4, 4, 24, 18, p.body);
        d.Arrow(12, 16, 8, 19, 3, p.accent, 1.6);
        d.Arrow(20, 10, 24, 7, 3, p.accent, 1.6);
        d.Line(12, 16, 20, 10, p.accent, 1.6);
        break;
    case Glyph::Monitors:
        d.Box(12, 4, 18, 14, 2, p.body, p.line);
        d.Monitor(2, 9, 18, 14, p.accent);
        break;
    case Glyph::TerminalServer:
        d.Box(6, 3, 14, 26, 2, p.body, p.line);
        for (int i = 0; i < 3; ++i)
            d.Line(9, 8 + i * 4, 17, 8 + i * 4, p.line, 1.5);
        d.Dot(13, 24, 1.8, p.accent);
        d.Box(19, 15, 11, 9, 1.5, p.accent, p.line, 1.6);
        break;
    case Glyph::CtrlAltDel: {
        const char* keys[3] = {"C", "A", "D"};
        for (int i = 0; i < 3; ++i) {
            // Keys at x 1.5, 11.5 and 21.5, each 9 wide, with the letter centred at x + 4.5.
            const double x = 1.5 + i * 10;
            d.Box(x, 9, 9, 12, 2, p.body, p.line, 1.5);
            d.Text(keys[i], x + 4.5, 15, 6, p.line, 1.4);
        }
        d.Line(4, 25.5, 28, 25.5, p.accent, 2);
        break;
    }
    case Glyph::Whiteboard:
        d.Line(9, 24, 6, 30, p.line);
        d.Line(23, 24, 26, 30, p.line);
        d.Box(3, 4, 26, 20, 1.5, Hex(0xFFFFFF), p.line);
        cairo_new_path(cr);
        cairo_move_to(cr, 7, 18);
        cairo_curve_to(cr, 11, 8, 14, 20, 18, 12);
        cairo_curve_to(cr, 20, 9, 22, 14, 25, 9);
        SetColour(cr, Hex(0xE53935));
        d.Width(2);
        cairo_stroke(cr);
        break;
    case Glyph::LaserPointer:
        d.Line(6, 28, 16, 14, p.line, 4);
        d.Dot(22, 8, 4, Hex(0xE53935));
        // Eight rays at 45-degree steps, from radius 5.5 to 7.5 around the dot at (22, 8).
        for (int i = 0; i < 8; ++i) {
            const double a = i * kPi / 4;
            d.Line(22 + std::cos(a) * 5.5, 8 + std::sin(a) * 5.5, 22 + std::cos(a) * 7.5, 8 + std::sin(a) * 7.5,
                   Hex(0xE53935, 0.8), 1.2);
        }
        break;
    case Glyph::Network:
        d.Line(16, 9, 7, 23, p.line);
        d.Line(16, 9, 25, 23, p.line);
        d.Line(7, 23, 25, 23, p.line);
        d.Circle(16, 8, 5, p.accent, p.line, 1.5);
        d.Circle(7, 23, 5, p.body, p.line, 1.5);
        d.Circle(25, 23, 5, p.body, p.line, 1.5);
        break;
    case Glyph::Clipboard:
        d.Box(6, 5, 20, 25, 2, p.body, p.line);
        d.Box(11, 2, 10, 6, 1.5, p.accent, p.line, 1.5);
        for (int i = 0; i < 4; ++i)
            d.Line(10, 13 + i * 4, i % 2 ? 18 : 22, 13 + i * 4, p.line, 1.5);
        break;
    case Glyph::BlankScreen:
        d.Monitor(4, 5, 24, 18, Hex(0x111111));
        d.Line(8, 19, 24, 9, p.accent, 1.5);
        break;
    case Glyph::LockKeyboard:
        d.Keys(2, 14, 24, 13);
        d.Lock(24, 2, 12, p.accent);
        break;
    case Glyph::Keyboard:
        d.Keys(2, 9, 28, 15);
        break;
    case Glyph::Padlock:
        d.Lock(16, 3, 26, p.accent);
        break;
    case Glyph::Printer:
        d.Box(9, 3, 14, 10, 1, Hex(0xFFFFFF), p.line, 1.5);
        d.Box(3, 11, 26, 12, 2.5, p.body, p.line);
        d.Box(9, 19, 14, 10, 1, Hex(0xFFFFFF), p.line, 1.5);
        d.Dot(25, 15, 1.3, p.accent);
        break;
    case Glyph::Chat:
        cairo_new_path(cr);
        AddRoundedRect(cr, 3, 4, 26, 18, 5);
        cairo_move_to(cr, 9, 22);
        cairo_line_to(cr, 8, 29);
        cairo_line_to(cr, 15, 22);
        d.FillStroke(p.body, p.line);
        for (int i = 0; i < 3; ++i)
            d.Dot(10 + i * 6, 13, 1.7, p.accent);
        break;
    case Glyph::FileTransfer:
        d.Box(4, 3, 16, 21, 1.5, p.body, p.line);
        d.Arrow(14, 18, 28, 18, 4, p.accent, 2.5);
        d.Arrow(28, 27, 14, 27, 4, p.line, 2.5);
        break;
    case Glyph::Options: {
        cairo_new_path(cr);
        // Sixteen steps alternate between radius 13 and 9.5; each adds a flat run from angle a to
        // a + kPi / 8, giving eight teeth. The start is offset by kPi / 16.
        for (int i = 0; i < 16; ++i) {
            const double a = i * kPi / 8 + kPi / 16;
            const double r = i % 2 ? 9.5 : 13;
            const double a2 = a + kPi / 8;
            if (i == 0)
                cairo_move_to(cr, 16 + std::cos(a) * r, 16 + std::sin(a) * r);
            cairo_line_to(cr, 16 + std::cos(a) * r, 16 + std::sin(a) * r);
            cairo_line_to(cr, 16 + std::cos(a2) * r, 16 + std::sin(a2) * r);
        }
        cairo_close_path(cr);
        d.FillStroke(p.body, p.line, 1.6);
        d.Circle(16, 16, 4, p.accent, p.line, 1.6);
        break;
    }
    case Glyph::Help:
        d.Text("?", 16, 16, 24, p.line, 4);
        break;
    case Glyph::Close:
        d.Line(6, 6, 26, 26, p.line, 4);
        d.Line(26, 6, 6, 26, p.line, 4);
        break;
    case Glyph::Pin:
    case Glyph::PinPushed:
        cairo_save(cr);
        cairo_translate(cr, 16, 16);
        // The pin is drawn upright with its needle pointing down; for Pin the quarter turn maps
        // (0, 15) to (15, 0), laying it flat with the needle to the right, which is why Pin images
        // are wide and PinPushed ones tall.
        if (glyph == Glyph::Pin)
            cairo_rotate(cr, -kPi / 2);
        d.Line(0, 4, 0, 15, p.line, 2.5);
        d.Box(-5, -13, 10, 10, 2, p.accent, p.line, 1.8);
        d.Line(-9, -3, 9, -3, p.line, 3);
        cairo_restore(cr);
        break;
    case Glyph::Info:
        d.Circle(16, 16, 13, p.accent, p.line, 1.5);
        d.Line(16, 14, 16, 24, Hex(0xFFFFFF), 3.5);
        d.Dot(16, 9, 2.2, Hex(0xFFFFFF));
        break;
    case Glyph::Warning:
        cairo_new_path(cr);
        cairo_move_to(cr, 16, 3);
        cairo_line_to(cr, 30, 28);
        cairo_line_to(cr, 2, 28);
        cairo_close_path(cr);
        d.FillStroke(Hex(0xFBC02D), p.line, 1.5);
        d.Line(16, 11, 16, 20, p.line, 3);
        d.Dot(16, 24.5, 1.8, p.line);
        break;
    case Glyph::Error:
        d.Circle(16, 16, 13, Hex(0xD32F2F), Hex(0x8E1B1B), 1.5);
        d.Line(11, 11, 21, 21, Hex(0xFFFFFF), 3.5);
        d.Line(21, 11, 11, 21, Hex(0xFFFFFF), 3.5);
        break;
    case Glyph::Check:
        cairo_new_path(cr);
        cairo_move_to(cr, 5, 17);
        cairo_line_to(cr, 13, 25);
        cairo_line_to(cr, 27, 7);
        // Only accent2 colours the check, so changing accent2 alone recolours it.
        SetColour(cr, p.accent2);
        d.Width(5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        break;
    case Glyph::Pending:
        d.Circle(16, 16, 12, p.body, p.line, 2);
        d.Line(16, 16, 16, 8, p.accent, 2.5);
        d.Line(16, 16, 22, 19, p.accent, 2.5);
        break;
    case Glyph::ScaleToFit:
        d.Box(3, 5, 26, 22, 2, p.body, p.line);
        d.Arrow(9, 16, 14, 16, 3.5, p.accent, 1.8);
        d.Arrow(23, 16, 18, 16, 3.5, p.accent, 1.8);
        break;
    case Glyph::ActualSize:
        d.Box(3, 5, 26, 22, 2, p.body, p.line);
        d.Text("1:1", 16, 16, 10, p.accent, 2);
        break;
    case Glyph::Menu:
        for (int i = 0; i < 3; ++i)
            d.Line(7, 9 + i * 6, 25, 9 + i * 6, p.line, 3);
        break;
    case Glyph::Send:
        d.Polygon({3, 5, 29, 16, 3, 27, 7, 16}, p.accent);
        d.Line(7, 16, 18, 16, p.body, 1.5);
        break;
    }
}

}  // namespace

// The four colours fill Palette's fields in their declared order.
Palette LightBackgroundPalette()
{
    return {Hex(0x2B3A4A), Hex(0xEEF3F8), Hex(0x2F80ED), Hex(0x2E9E44)};
}

Palette DarkBackgroundPalette()
{
    return {Hex(0xEEF3F8), Hex(0xFFFFFF, 0.18), Hex(0x6FB6FF), Hex(0x7CD67F)};
}

void DrawGlyph(cairo_t* cr, Glyph glyph, const Palette& palette, double x, double y, double size)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // A size of 16 gives a scale of 0.5, so a 2-unit line comes out 1 pixel wide.
    cairo_scale(cr, size / 32.0, size / 32.0);
    // Caps and joins are set inside the save, so the restore below also undoes them.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    DrawScaled(Pen{cr, palette}, glyph);
    cairo_restore(cr);
}

Paint Pictogram(Glyph glyph, const Palette& palette, double margin)
{
    // The palette is captured by value, so the Pen made in DrawGlyph refers to the closure's own
    // copy. For 19 x 25 with margin 2, size is 15 at (2, 5); for a 4 x 4 image with margin 3, min
    // - 6 is -2 and the size is clamped to 1.
    return [glyph, palette, margin](cairo_t* cr, int width, int height) {
        const double size = std::max(1.0, std::min(width, height) - 2 * margin);
        DrawGlyph(cr, glyph, palette, (width - size) / 2, (height - size) / 2, size);
    };
}

}  // namespace artgen
