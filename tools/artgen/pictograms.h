// The vector pictograms of the buttons and quick-link icons, drawn in a nominal
// 32 x 32 box that is scaled to the image.
#pragma once

#include "art.h"

namespace artgen {

enum class Glyph {
    FullScreen, ExitFullScreen, View, Magnify, ColorQuality, Resolution, Monitors, TerminalServer,
    CtrlAltDel, Whiteboard, LaserPointer, Network, Clipboard, BlankScreen, LockKeyboard, Printer,
    Chat, FileTransfer, Options, Help, Close, Pin, PinPushed, Keyboard, Padlock, Info, Warning,
    Error, Check, Pending, ZoomIn, ZoomOut, ScaleToFit, ActualSize, Menu, Send,
};

// Colours of a pictogram: line work, the light fill of bodies, and two accents.
struct Palette {
    Rgba line;
    Rgba body;
    Rgba accent;
    Rgba accent2;
};

// Dark line work for light backgrounds (ribbon, panels, message windows).
Palette LightBackgroundPalette();
// Light line work for the dark toolbar.
Palette DarkBackgroundPalette();

// Draws the glyph into the box (x, y, size, size).
void DrawGlyph(cairo_t* cr, Glyph glyph, const Palette& palette, double x, double y, double size);

// A painter for an image that is the glyph alone, centred and as large as fits
// after `margin` pixels on each side.
Paint Pictogram(Glyph glyph, const Palette& palette, double margin = 0);

}  // namespace artgen
