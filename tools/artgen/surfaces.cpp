/*
 * Builds the painters for the generated art: each returns a Paint closure that is called later
 * with a cairo context and the image size, and it captures its arguments by value. Most widget
 * backgrounds go through DrawFrame, driven by a FrameStyle from the styles namespace. Part3,
 * Part3Vertical and Part9 reuse that frame to cut it into slices by shifting the origin. Layers
 * stacks painters with a save and restore around each, GlyphButton and ConnectingFrame draw
 * pictograms, and Logo combines an emblem with stroke-font lettering.
 */
#include "surfaces.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "stroke_font.h"

namespace artgen {

namespace {

constexpr double kPi = std::numbers::pi;

void AddGradientStops(cairo_pattern_t* pattern, const Rgba& from, const Rgba& to)
{
    cairo_pattern_add_color_stop_rgba(pattern, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(pattern, 1, to.r, to.g, to.b, to.a);
}

void FillVertical(cairo_t* cr, double y0, double y1, const Rgba& top, const Rgba& bottom)
{
    // The gradient runs along y only, from y0 to y1, and fills whatever path the caller built, so
    // that path must already exist.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y0, 0, y1);
    AddGradientStops(pattern, top, bottom);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// Fills the current path with the pattern (which it releases) and outlines it in one pixel.
void FillAndOutline(cairo_t* cr, cairo_pattern_t* fill, const Rgba& outline)
{
    cairo_set_source(cr, fill);
    // fill_preserve keeps the path for the outline stroke. Releasing the pattern after the fill is
    // fine, because cairo holds its own reference while the pattern is the source.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    SetColour(cr, outline);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void FramePath(cairo_t* cr, const FrameStyle& s, double x, double y, double width, double height, double radius)
{
    cairo_new_path(cr);
    // Both top corners follow roundTop and both bottom corners follow roundBottom, so a style can
    // round one edge only.
    AddRoundedRect(cr, x, y, width, height, radius, s.roundTop, s.roundTop, s.roundBottom, s.roundBottom);
}

// The triangle pointing in direction inside the box.
void AddTriangle(cairo_t* cr, Direction direction, double x, double y, double w, double h)
{
    // Starts a new path so a pending path is not filled along with the triangle. Each case puts
    // the point at the middle of the side named by direction, with the base on the opposite side.
    cairo_new_path(cr);
    switch (direction) {
    case Direction::Left:
        cairo_move_to(cr, x + w, y);
        cairo_line_to(cr, x, y + h / 2);
        cairo_line_to(cr, x + w, y + h);
        break;
    case Direction::Right:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h / 2);
        cairo_line_to(cr, x, y + h);
        break;
    case Direction::Up:
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x + w / 2, y);
        cairo_line_to(cr, x + w, y + h);
        break;
    case Direction::Down:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w / 2, y + h);
        cairo_line_to(cr, x + w, y);
        break;
    }
    cairo_close_path(cr);
}

void DrawEmblem(cairo_t* cr, double cx, double cy, double r)
{
    // The inner circle sits up and left of the centre, which gives the disc a highlight toward the
    // top left.
    cairo_pattern_t* disc = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, r * 0.1, cx, cy, r);
    AddGradientStops(disc, Hex(0x22B8B0), Hex(0x0B5563));
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_set_source(cr, disc);
    cairo_fill(cr);
    cairo_pattern_destroy(disc);

    // A shell of hexagonal plates.
    auto hexagon = [&](double radius) {
        cairo_new_path(cr);
        for (int i = 0; i < 6; ++i) {
            // The vertices begin at 30 degrees and step by 60. With y pointing down, one vertex
            // lies straight below the centre and one straight above.
            const double a = kPi / 6 + i * kPi / 3;
            cairo_line_to(cr, cx + std::cos(a) * radius, cy + std::sin(a) * radius);
        }
        cairo_close_path(cr);
    };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outer plate, at 66 % of the radius, gets a faint fill and a bright edge that is never
    // thinner than one pixel.
    hexagon(r * 0.66);
    SetColour(cr, Hex(0xFFFFFF, 0.16));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(0xFFFFFF, 0.9));
    cairo_set_line_width(cr, std::max(1.0, r * 0.07));
    cairo_stroke(cr);
    hexagon(r * 0.28);
    SetColour(cr, Hex(0xFFFFFF, 0.35));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(0xFFFFFF, 0.9));
    cairo_stroke(cr);
    cairo_set_line_width(cr, std::max(0.8, r * 0.05));
    // Six spokes join each inner vertex to the matching outer one, using the same angles as the
    // hexagons.
    for (int i = 0; i < 6; ++i) {
        const double a = kPi / 6 + i * kPi / 3;
        cairo_move_to(cr, cx + std::cos(a) * r * 0.28, cy + std::sin(a) * r * 0.28);
        cairo_line_to(cr, cx + std::cos(a) * r * 0.66, cy + std::sin(a) * r * 0.66);
    }
    cairo_stroke(cr);
}

void DrawWordmark(cairo_t* cr, double cx, double cy, double height, const Rgba& colour)
{
    SetColour(cr, colour);
    // The line width is 16 % of the letter height.
    DrawCentredText(cr, "ZELVARO", cx, cy, height, height * 0.16);
}

}  // namespace

void DrawFrame(cairo_t* cr, const FrameStyle& s, double width, double height)
{
    cairo_save(cr);
    FramePath(cr, s, 0, 0, width, height, s.radius);
    // Clipping to the rounded shape keeps the band and footer, which are plain rectangles, inside
    // the corners. The preserved path is then filled with the body gradient.
    cairo_clip_preserve(cr);
    // across runs the gradient left to right instead of top to bottom.
    cairo_pattern_t* fill = s.across ? cairo_pattern_create_linear(0, 0, width, 0)
                                     : cairo_pattern_create_linear(0, 0, 0, height);
    AddGradientStops(fill, s.top, s.bottom);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    // The band is drawn over the body fill, so it replaces the body colour in its rows. A band or
    // footer of zero draws nothing.
    if (s.band > 0) {
        cairo_rectangle(cr, 0, 0, width, s.band);
        FillVertical(cr, 0, s.band, s.bandTop, s.bandBottom);
    }
    if (s.footer > 0) {
        cairo_rectangle(cr, 0, height - s.footer, width, s.footer);
        SetColour(cr, s.footerColour);
        cairo_fill(cr);
    }
    if (s.highlight.a > 0) {
        // Inset by 1.5 with a 1-pixel line, the highlight covers the second ring of pixels inside
        // the border. The radius shrinks with the inset, clamped at 0, so the curves stay
        // parallel.
        FramePath(cr, s, 1.5, 1.5, width - 3, height - 3, std::max(0.0, s.radius - 1));
        SetColour(cr, s.highlight);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    if (s.border.a > 0) {
        // At 0.5 the 1-pixel stroke lands exactly on the outermost ring of pixels instead of
        // straddling two. It is drawn last, so it sits over the band, footer and highlight.
        FramePath(cr, s, 0.5, 0.5, width - 1, height - 1, std::max(0.0, s.radius - 0.5));
        SetColour(cr, s.border);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

Paint Frame(const FrameStyle& style)
{
    return [style](cairo_t* cr, int width, int height) { DrawFrame(cr, style, width, height); };
}

Paint Part3(const FrameStyle& style, std::array<int, 3> widths, int index)
{
    // Row −1 makes the slice take the full height of the image, so the zero heights are never
    // read.
    return Part9(style, widths, {0, 0, 0}, index, -1);
}

Paint Part3Vertical(const FrameStyle& style, std::array<int, 3> heights, int index)
{
    return Part9(style, {0, 0, 0}, heights, -1, index);
}

// A row or column index of -1 means the image spans the frame in that direction.
Paint Part9(const FrameStyle& style, std::array<int, 3> widths, std::array<int, 3> heights, int column, int row)
{
    // For a slice, the frame is drawn at the size of all three parts added together and shifted so
    // only this part falls in the image. For example, widths {4, 10, 4} with column 1 draw an
    // 18-wide frame moved 4 left, leaving its middle 10 columns.
    return [=](cairo_t* cr, int width, int height) {
        double totalWidth = width, left = 0;
        if (column >= 0) {
            totalWidth = widths[0] + widths[1] + widths[2];
            for (int i = 0; i < column; ++i)
                left += widths[i];
        }
        double totalHeight = height, top = 0;
        if (row >= 0) {
            totalHeight = heights[0] + heights[1] + heights[2];
            for (int i = 0; i < row; ++i)
                top += heights[i];
        }
        cairo_translate(cr, -left, -top);
        DrawFrame(cr, style, totalWidth, totalHeight);
    };
}

Paint Fill(const Rgba& colour)
{
    return [colour](cairo_t* cr, int, int) {
        SetColour(cr, colour);
        cairo_paint(cr);
    };
}

Paint VerticalGradient(const Rgba& top, const Rgba& bottom)
{
    return [top, bottom](cairo_t* cr, int width, int height) {
        cairo_rectangle(cr, 0, 0, width, height);
        FillVertical(cr, 0, height, top, bottom);
    };
}

Paint EtchedLine()
{
    return [](cairo_t* cr, int width, int height) {
        // A square image counts as horizontal.
        const bool vertical = height > width;
        const int across = vertical ? width : height;
        for (int i = 0; i < across; ++i) {
            // The first half of the rows (or columns) are dark and the rest light; with across 3,
            // (3 + 1) / 2 = 2 dark lines and one light.
            SetColour(cr, i < (across + 1) / 2 ? Hex(0x000000, 0.35) : Hex(0xFFFFFF, 0.35));
            if (vertical)
                cairo_rectangle(cr, i, 0, 1, height);
            else
                cairo_rectangle(cr, 0, i, width, 1);
            cairo_fill(cr);
        }
    };
}

Paint Grip(const Rgba& colour)
{
    return [colour](cairo_t* cr, int width, int height) {
        SetColour(cr, colour);
        // Draws dashes 2 wide and 1 tall every 3 rows from row 2, while a dash still fits: height
        // 10 gives rows 2, 5 and 8. width / 2 is integer division, so each dash sits on whole
        // pixels.
        for (int y = 2; y + 1 < height; y += 3) {
            cairo_rectangle(cr, width / 2 - 1, y, 2, 1);
            cairo_fill(cr);
        }
    };
}

Paint Dots(const Rgba& on, const Rgba& off)
{
    return [on, off](cairo_t* cr, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A checkerboard that starts with on at (0, 0).
                SetColour(cr, (x + y) % 2 ? off : on);
                cairo_rectangle(cr, x, y, 1, 1);
                cairo_fill(cr);
            }
    };
}

Paint Arrow(Direction direction, const Rgba& colour, double margin)
{
    return [=](cairo_t* cr, int width, int height) {
        // The triangle fills the image minus margin on every side.
        AddTriangle(cr, direction, margin, margin, width - 2 * margin, height - 2 * margin);
        SetColour(cr, colour);
        cairo_fill(cr);
    };
}

Paint CheckBox(bool ticked, bool hot)
{
    return [ticked, hot](cairo_t* cr, int width, int height) {
        FrameStyle well{Hex(0xFFFFFF), Hex(0xE2E7EC), hot ? Hex(0x3C7FC4) : Hex(0x6F7C89), kClear, 2.5};
        // The box is the largest centred square, so a non-square image still gets a square check
        // box.
        const double size = std::min(width, height);
        cairo_translate(cr, (width - size) / 2, (height - size) / 2);
        DrawFrame(cr, well, size, size);
        if (!ticked)
            return;
        cairo_new_path(cr);
        cairo_move_to(cr, size * 0.24, size * 0.52);
        cairo_line_to(cr, size * 0.43, size * 0.72);
        cairo_line_to(cr, size * 0.78, size * 0.27);
        SetColour(cr, Hex(0x1F6FC5));
        // The tick's width scales with the box but never drops below 1.6.
        cairo_set_line_width(cr, std::max(1.6, size * 0.15));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    };
}

Paint Knob(bool hot)
{
    return [hot](cairo_t* cr, int width, int height) {
        // Half a pixel less than half the shorter side leaves room for the 1-pixel outline inside
        // the image.
        const double r = std::min(width, height) / 2.0 - 0.5;
        const double cx = width / 2.0, cy = height / 2.0;
        cairo_pattern_t* pattern = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
        AddGradientStops(pattern, Hex(0xFFFFFF), hot ? Hex(0x7FB2E5) : Hex(0xC3CDD7));
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        FillAndOutline(cr, pattern, hot ? Hex(0x2F6AA6) : Hex(0x6B7885));
    };
}

Paint Pointer(Direction direction, bool hot)
{
    return [direction, hot](cairo_t* cr, int width, int height) {
        // One less than the image size, combined with the half-pixel shift below, keeps the
        // 1-pixel outline on whole pixels and inside the image.
        const double w = width - 1, h = height - 1;
        cairo_new_path(cr);
        // A box whose far side is a point; drawn for Down and turned for the others.
        auto add = [&](double x0, double y0, double x1, double y1, double tip) {
            (void)y1;
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y0);
            cairo_line_to(cr, x1, tip);
            cairo_line_to(cr, (x0 + x1) / 2, y0 + (y1 - y0));
            cairo_line_to(cr, x0, tip);
            cairo_close_path(cr);
        };
        cairo_translate(cr, 0.5, 0.5);
        // Up mirrors the Down shape vertically. Right and Left turn it a quarter turn, passing h
        // and w swapped so the turned box still covers the image.
        switch (direction) {
        case Direction::Down: add(0, 0, w, h, h * 0.6); break;
        case Direction::Up:
            cairo_translate(cr, 0, h);
            cairo_scale(cr, 1, -1);
            add(0, 0, w, h, h * 0.6);
            break;
        case Direction::Right:
            cairo_translate(cr, 0, h);
            cairo_rotate(cr, -kPi / 2);
            add(0, 0, h, w, w * 0.6);
            break;
        case Direction::Left:
            cairo_translate(cr, w, 0);
            cairo_rotate(cr, kPi / 2);
            add(0, 0, h, w, w * 0.6);
            break;
        }
        // The path keeps the device coordinates it was built in. Resetting the matrix makes the
        // gradient and outline ignore the rotation, so the gradient always runs top to bottom; it
        // also drops any transform the caller had set on cr.
        cairo_identity_matrix(cr);
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, 0, height);
        AddGradientStops(pattern, Hex(0xFFFFFF), hot ? Hex(0x8DBBE9) : Hex(0xC3CDD7));
        FillAndOutline(cr, pattern, hot ? Hex(0x2F6AA6) : Hex(0x6B7885));
    };
}

Paint ScrollButton(Direction direction)
{
    return [direction](cairo_t* cr, int width, int height) {
        DrawFrame(cr, styles::Thumb(), width, height);
        // The arrow is 40 % of the shorter side, and 60 % of that along the direction it points.
        const double size = std::min(width, height) * 0.4;
        const bool across = direction == Direction::Left || direction == Direction::Right;
        const double w = across ? size * 0.6 : size, h = across ? size : size * 0.6;
        AddTriangle(cr, direction, (width - w) / 2, (height - h) / 2, w, h);
        SetColour(cr, Hex(0x3E4A56));
        cairo_fill(cr);
    };
}

Paint GlyphButton(const FrameStyle& style, Glyph glyph, const Palette& palette, double glyphMargin)
{
    return [=](cairo_t* cr, int width, int height) {
        DrawFrame(cr, style, width, height);
        // The glyph box is at least one pixel, so a margin larger than the image still gives a
        // drawable box.
        const double size = std::max(1.0, std::min(width, height) - 2 * glyphMargin);
        DrawGlyph(cr, glyph, palette, (width - size) / 2, (height - size) / 2, size);
    };
}

Paint ConnectingFrame(int phase)
{
    return [phase](cairo_t* cr, int width, int height) {
        // Lays out a 72 × 64 design box stretched to the image, scaling x and y separately.
        const double sx = width / 72.0, sy = height / 64.0;
        cairo_scale(cr, sx, sy);
        const Palette palette = LightBackgroundPalette();
        // The local computer, the remote one, and the path between them.
        DrawGlyph(cr, Glyph::Resolution, palette, 0, 16, 24);
        DrawGlyph(cr, Glyph::TerminalServer, palette, 48, 16, 24);
        for (int i = 0; i < 7; ++i) {
            const double x = 25 + i * 3.7;
            // Phases 0 to 6 light one dot and fade the two behind it; phase 7 or more lights all
            // seven and adds the tick. For phase 3, dot 3 is lit, dot 2 has alpha 0.5 − 0.15 × 0 =
            // 0.5 and dot 1 has 0.35.
            const bool lit = phase >= 7 || i == phase;
            const bool trail = phase < 7 && (i == phase - 1 || i == phase - 2);
            cairo_new_path(cr);
            cairo_arc(cr, x, 28, lit ? 1.8 : 1.3, 0, 2 * kPi);
            SetColour(cr, lit ? Hex(0x2F80ED) : trail ? Hex(0x2F80ED, 0.5 - 0.15 * (phase - 1 - i)) : Hex(0x9AA7B4));
            cairo_fill(cr);
        }
        if (phase >= 7) {
            cairo_new_path(cr);
            cairo_move_to(cr, 29, 48);
            cairo_line_to(cr, 34, 53);
            cairo_line_to(cr, 43, 43);
            SetColour(cr, Hex(0x2E9E44));
            cairo_set_line_width(cr, 3);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
    };
}

Paint QualityPreview(int levels, bool pushed, bool hover)
{
    return [=](cairo_t* cr, int width, int height) {
        FrameStyle frame = pushed ? styles::ButtonPushed() : hover ? styles::ButtonHot() : styles::Button();
        DrawFrame(cr, frame, width, height);
        const double inset = 6;
        const double x0 = inset, y0 = inset, w = width - 2 * inset, h = height - 2 * inset;
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, w, h);
        // The scene is clipped to the box inset 6 pixels, so the sun and hills never draw over the
        // frame.
        cairo_clip(cr);
        cairo_rectangle(cr, x0, y0, w, h);
        FillVertical(cr, y0, y0 + h, Hex(0x3B8ED8), Hex(0xD4EBFB));
        cairo_new_path(cr);
        cairo_arc(cr, x0 + w * 0.72, y0 + h * 0.3, h * 0.15, 0, 2 * kPi);
        SetColour(cr, Hex(0xFFD54F));
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, x0, y0 + h * 0.75);
        cairo_curve_to(cr, x0 + w * 0.3, y0 + h * 0.45, x0 + w * 0.6, y0 + h * 0.9, x0 + w, y0 + h * 0.6);
        cairo_line_to(cr, x0 + w, y0 + h);
        cairo_line_to(cr, x0, y0 + h);
        cairo_close_path(cr);
        cairo_pattern_t* hills = cairo_pattern_create_linear(0, y0 + h * 0.5, 0, y0 + h);
        AddGradientStops(hills, Hex(0x66BB6A), Hex(0x1B5E20));
        cairo_set_source(cr, hills);
        cairo_fill(cr);
        cairo_pattern_destroy(hills);
        cairo_restore(cr);
        // Fewer than two levels leaves the picture in full colour.
        if (levels < 2)
            return;
        // Fewer colours, as a lower colour depth shows them.
        cairo_surface_t* surface = cairo_get_target(cr);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Snaps the first three bytes of each pixel to the nearest multiple of step. With levels
        // 4, step is 85, and a byte of 100 becomes (100 + 42) / 85 × 85 = 85.
        const int step = 255 / (levels - 1);
        for (int y = static_cast<int>(y0); y < static_cast<int>(y0 + h); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x0 + w); ++x)
                for (int c = 0; c < 3; ++c) {
                    unsigned char& v = data[y * stride + x * 4 + c];
                    v = static_cast<unsigned char>((v + step / 2) / step * step);
                }
        cairo_surface_mark_dirty(surface);
    };
}

Paint Cross(const Rgba& colour, double lineWidth)
{
    return [=](cairo_t* cr, int width, int height) {
        // Shrinking the cross by the line width keeps the round caps inside the image.
        const double size = std::min(width, height) - lineWidth;
        const double x = (width - size) / 2, y = (height - size) / 2;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + size, y + size);
        cairo_move_to(cr, x + size, y);
        cairo_line_to(cr, x, y + size);
        SetColour(cr, colour);
        cairo_set_line_width(cr, lineWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    };
}

Paint Outline(const Rgba& colour)
{
    return [colour](cairo_t* cr, int width, int height) {
        SetColour(cr, colour);
        cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Adds a solid 2-pixel bar across the top, over the 1-pixel outline.
        cairo_rectangle(cr, 0, 0, width, 2);
        cairo_fill(cr);
    };
}

Paint Letter(const char* text, const Rgba& colour)
{
    // Only the pointer text is captured, so the string must outlive the painter.
    return [text, colour](cairo_t* cr, int width, int height) {
        // A glyph is 4 units wide for 6 high, so the height is also limited to 6 / 4 of the width.
        // Width 10 and height 20 give min(18.5, 12.75) = 12.75.
        const double h = std::min(height - 1.5, (width - 1.5) * 6 / 4.0);
        SetColour(cr, colour);
        DrawCentredText(cr, text, width / 2.0, height / 2.0, h, std::max(1.2, h * 0.16));
    };
}

Paint Radio(bool set)
{
    return [set](cairo_t* cr, int width, int height) {
        const double r = std::min(width, height) / 2.0 - 0.5;
        const double cx = width / 2.0, cy = height / 2.0;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, 0, height);
        AddGradientStops(pattern, Hex(0xFFFFFF), Hex(0xE2E7EC));
        FillAndOutline(cr, pattern, Hex(0x6F7C89));
        if (set) {
            cairo_new_path(cr);
            // The dot of a set button is 45 % of the radius.
            cairo_arc(cr, cx, cy, r * 0.45, 0, 2 * kPi);
            SetColour(cr, Hex(0x1F6FC5));
            cairo_fill(cr);
        }
    };
}

Paint HorizontalGrip(const Rgba& colour)
{
    return [colour](cairo_t* cr, int width, int height) {
        SetColour(cr, colour);
        // Draws dashes 2 wide every 4 pixels from x = 1 on the middle row, while a dash fits
        // within the width.
        for (int x = 1; x + 2 <= width; x += 4) {
            cairo_rectangle(cr, x, height / 2, 2, 1);
            cairo_fill(cr);
        }
    };
}

Paint Layers(std::initializer_list<Paint> layers)
{
    // The layers are copied into a vector because an initializer_list's elements do not outlive
    // the call, while the closure runs later.
    std::vector<Paint> all(layers);
    return [all](cairo_t* cr, int width, int height) {
        for (const Paint& layer : all) {
            // The save and restore keep each layer's transforms, clip, source and line settings
            // from reaching the next layer.
            cairo_save(cr);
            layer(cr, width, height);
            cairo_restore(cr);
        }
    };
}

Paint Logo(LogoLook look)
{
    return [look](cairo_t* cr, int width, int height) {
        const double w = width, h = height;
        switch (look) {
        case LogoLook::Tooltip: {
            FrameStyle panel{Hex(0xFFFDF2), Hex(0xFFF4D2), Hex(0xC2B27A), Hex(0xFFFFFF, 0.8), 3};
            DrawFrame(cr, panel, w, h);
            // The tooltip emblem is drawn into a group and painted at 14 % opacity, a faint mark
            // toward the right end of the panel.
            cairo_push_group(cr);
            DrawEmblem(cr, w - h * 0.42, h * 0.58, h * 0.34);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, 0.14);
            break;
        }
        case LogoLook::Splash: {
            FrameStyle panel{Hex(0xFFFFFF), Hex(0xE6ECF2), Hex(0xA9B5C1), Hex(0xFFFFFF), 10};
            DrawFrame(cr, panel, w, h);
            const double r = std::min(w, h) * 0.24;
            DrawEmblem(cr, w / 2, h * 0.4, r);
            DrawWordmark(cr, w / 2, h * 0.76, w * 0.085, Hex(0x1D2B38));
            SetColour(cr, Hex(0x6B7885));
            DrawCentredText(cr, "REMOTE CONTROL", w / 2, h * 0.87, w * 0.03, w * 0.006 + 0.6);
            break;
        }
        case LogoLook::Banner: {
            FrameStyle panel{Hex(0xFFFFFF), Hex(0xE6ECF2), Hex(0xA9B5C1), Hex(0xFFFFFF), 10};
            DrawFrame(cr, panel, w, h);
            const double r = h * 0.3;
            DrawEmblem(cr, w * 0.22, h / 2, r);
            DrawWordmark(cr, w * 0.66, h * 0.45, h * 0.13, Hex(0x1D2B38));
            SetColour(cr, Hex(0x6B7885));
            DrawCentredText(cr, "REMOTE CONTROL", w * 0.66, h * 0.64, h * 0.055, 1.2);
            break;
        }
        case LogoLook::Dark: {
            cairo_rectangle(cr, 0, 0, w, h);
            FillVertical(cr, 0, h, Hex(0x22303D), Hex(0x0D1318));
            DrawEmblem(cr, w / 2, h * 0.38, w * 0.28);
            DrawWordmark(cr, w / 2, h * 0.74, w * 0.09, Hex(0xF2F6FA));
            SetColour(cr, Hex(0x8FA3B5));
            DrawCentredText(cr, "REMOTE CONTROL", w / 2, h * 0.84, w * 0.035, 1.1);
            break;
        }
        case LogoLook::Icon:
            SetColour(cr, Hex(0x0B3B45));
            cairo_paint(cr);
            // The emblem's radius is half the shorter side less half a pixel.
            DrawEmblem(cr, w / 2, h / 2, std::min(w, h) / 2 - 0.5);
            break;
        }
    };
}

namespace styles {

FrameStyle Toolbar()
{
    return {Hex(0x4A5663), Hex(0x222A32), kClear, Hex(0xFFFFFF, 0.12), 0};
}
FrameStyle ToolbarRaised()
{
    // Builds on Toolbar with a radius of 5 and square top corners, so only the bottom edge is
    // rounded.
    FrameStyle s = Toolbar();
    s.radius = 5;
    s.roundTop = false;
    s.border = Hex(0x12171C);
    return s;
}
FrameStyle Ribbon()
{
    FrameStyle s{Hex(0xFAFBFC), Hex(0xDCE3EA), Hex(0x8E9BA8), Hex(0xFFFFFF, 0.8), 4};
    // Only the bottom corners are rounded.
    s.roundTop = false;
    return s;
}
FrameStyle Hover()
{
    return {Hex(0xDDEBFA, 0.85), Hex(0xB5D3F3, 0.85), Hex(0x5B9BD5), Hex(0xFFFFFF, 0.6), 3};
}
FrameStyle GroupBox()
{
    // The body gradient is fully transparent, so only the border and the 17-pixel footer show.
    FrameStyle s{Hex(0xFFFFFF, 0), Hex(0xFFFFFF, 0), Hex(0xAEB9C4), kClear, 3};
    s.footer = 17;
    s.footerColour = Hex(0xCBD5DF, 0.7);
    return s;
}
FrameStyle NameBox()
{
    return {Hex(0x161C22), Hex(0x2B343D), Hex(0x5E6C79), kClear, 4};
}
FrameStyle Button()
{
    return {Hex(0xFFFFFF), Hex(0xD7DDE3), Hex(0x8A97A4), Hex(0xFFFFFF, 0.9), 3};
}
FrameStyle ButtonHot()
{
    return {Hex(0xE6F2FE), Hex(0xB3D4F5), Hex(0x3C7FC4), Hex(0xFFFFFF, 0.7), 3};
}
FrameStyle ButtonPushed()
{
    return {Hex(0xB9D3EE), Hex(0xDCE9F7), Hex(0x2F6AA6), kClear, 3};
}
// The style with a header band of the given height and gradient.
FrameStyle WithBand(FrameStyle style, double band, const Rgba& top, const Rgba& bottom)
{
    // style is taken by value, so the caller's copy is left untouched.
    style.band = band;
    style.bandTop = top;
    style.bandBottom = bottom;
    return style;
}
// The connecting dialog's window: a light body between a dark header that holds its white
// title (the top 45 of its 46 top rows) and a dark footer under its white lower row (the
// bottom 30 of its 31 bottom rows); the body's row continues both ends of the middle part.
FrameStyle StatusWindow()
{
    FrameStyle s = WithBand({Hex(0xEBEBEB), Hex(0xEBEBEB), Hex(0x797778), kClear, 6}, 45, Hex(0x3A4550), Hex(0x1E252C));
    s.footer = 30;
    s.footerColour = Hex(0x2A323A);
    return s;
}
FrameStyle Panel()
{
    return WithBand({Hex(0xFFFFFF), Hex(0xEEF1F4), Hex(0x8A97A4), kClear, 5}, 25, Hex(0xE5EAEF), Hex(0xCCD5DE));
}
FrameStyle DarkPanel()
{
    return WithBand({Hex(0x3A4550), Hex(0x1E252C), Hex(0x0F1419), kClear, 5}, 25, Hex(0x56636F), Hex(0x3A4550));
}
FrameStyle MenuHighlight()
{
    return {Hex(0xD6E8FB), Hex(0xB0D0F2), Hex(0x6FA3D8), kClear, 2};
}
FrameStyle Track()
{
    FrameStyle s{Hex(0xC9D1D9), Hex(0xE6EAEE), Hex(0x98A4B0), kClear, 3};
    // Runs the gradient left to right.
    s.across = true;
    return s;
}
FrameStyle Thumb()
{
    FrameStyle s{Hex(0xFDFDFD), Hex(0xCBD3DB), Hex(0x7D8A97), Hex(0xFFFFFF, 0.8), 4};
    s.across = true;
    return s;
}

}  // namespace styles

}  // namespace artgen
