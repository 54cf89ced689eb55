// Painters for the non-pictogram art: frames cut into three or nine parts, panels,
// fills, separators, arrows, check boxes, slider parts, the connecting animation,
// quality previews and the product logo.
#pragma once

#include <array>

#include "art.h"
#include "pictograms.h"

namespace artgen {

// A rounded box with a gradient, an optional header band and footer band, a one-pixel
// border and an inner highlight line. Away from the corners every colour varies with y
// only (with x only for an `across` gradient and no bands), so the middle of a frame is
// the same in every column (row) and the parts cut from it tile.
struct FrameStyle {
    Rgba top;
    Rgba bottom;  // the right-hand colour of an `across` gradient
    Rgba border{0, 0, 0, 0};
    Rgba highlight{0, 0, 0, 0};
    double radius = 0;
    bool roundTop = true;
    bool roundBottom = true;
    double band = 0;  // header band height
    Rgba bandTop{0, 0, 0, 0};
    Rgba bandBottom{0, 0, 0, 0};
    double footer = 0;  // footer band height
    Rgba footerColour{0, 0, 0, 0};
    bool across = false;  // gradient from left to right, for frames cut into rows
};

void DrawFrame(cairo_t* cr, const FrameStyle& style, double width, double height);

// The whole frame in the image.
Paint Frame(const FrameStyle& style);
// Part `index` (0 left, 1 middle, 2 right) of a frame cut into three columns of the
// given widths, as tall as the image.
Paint Part3(const FrameStyle& style, std::array<int, 3> widths, int index);
// Part `index` (0 top, 1 middle, 2 bottom) of a frame cut into three rows, as wide as the image.
Paint Part3Vertical(const FrameStyle& style, std::array<int, 3> heights, int index);
// Cell (column, row) of a frame cut into a 3 x 3 grid.
Paint Part9(const FrameStyle& style, std::array<int, 3> widths, std::array<int, 3> heights, int column, int row);

Paint Fill(const Rgba& colour);
Paint VerticalGradient(const Rgba& top, const Rgba& bottom);
// A line etched into the surface: dark then light, across the longer side.
Paint EtchedLine();
// Grip dots down the middle of the image.
Paint Grip(const Rgba& colour);
// A checkerboard of two colours, one pixel a square.
Paint Dots(const Rgba& on, const Rgba& off);

enum class Direction { Left, Right, Up, Down };
// A filled triangle pointing in direction, filling the image less `margin` pixels.
Paint Arrow(Direction direction, const Rgba& colour, double margin = 0);

// A check box face: white well with a border, ticked or clear; `hot` for the highlight.
Paint CheckBox(bool ticked, bool hot = false);
// A round slider knob.
Paint Knob(bool hot);
// A slider pointer: a box with a point in direction.
Paint Pointer(Direction direction, bool hot);
// A scroll-bar arrow button.
Paint ScrollButton(Direction direction);
// A small button of the given frame style with a pictogram on it.
Paint GlyphButton(const FrameStyle& style, Glyph glyph, const Palette& palette, double glyphMargin);
// Frame `phase` (0..6) of the connecting animation: two computers and the packet
// between them; phase 7 shows the link established.
Paint ConnectingFrame(int phase);
// A landscape preview reduced to `levels` values per channel (0 = full quality);
// pushed draws it set in, hover with a highlight frame.
Paint QualityPreview(int levels, bool pushed, bool hover);

// Small toolbar marks drawn on the pixel grid: an X, a window outline, a letter.
Paint Cross(const Rgba& colour, double lineWidth);
Paint Outline(const Rgba& colour);
Paint Letter(const char* text, const Rgba& colour);
// A radio button, set or not.
Paint Radio(bool set);
// Horizontal grip dashes across the middle (for the nubbin).
Paint HorizontalGrip(const Rgba& colour);
// The painters drawn one over the other.
Paint Layers(std::initializer_list<Paint> layers);

enum class LogoLook { Tooltip, Splash, Banner, Dark, Icon };
Paint Logo(LogoLook look);

// Frame styles shared by the table.
namespace styles {
FrameStyle Toolbar();
FrameStyle ToolbarRaised();
FrameStyle Ribbon();
FrameStyle Hover();
FrameStyle GroupBox();
FrameStyle NameBox();
FrameStyle Button();
FrameStyle ButtonHot();
FrameStyle ButtonPushed();
FrameStyle StatusWindow();
FrameStyle Panel();
FrameStyle DarkPanel();
FrameStyle MenuHighlight();
FrameStyle Track();
FrameStyle Thumb();
}  // namespace styles

}  // namespace artgen
