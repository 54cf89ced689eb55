// The on-screen keyboard's three pictures (normal, shift, AltGr), drawn from the key
// table the keyboard itself uses and labelled with the console font's glyphs, as XPM
// images of 800 x 200 pixels in 33 one-character colours, one of them "None".
#pragma once

#include <string>
#include <vector>

#include "art.h"
#include "console_font.h"

namespace artgen {

inline constexpr int kKeyboardModes = 3;  // normal, shift, AltGr

// The picture as palette indices (0 is transparent), rows top down.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

IndexedPicture DrawKeyboardPicture(const ConsoleFont& font, int mode);

// The XPM lines of a picture: values, colours, rows.
std::vector<std::string> KeyboardXpm(const IndexedPicture& picture);

// A C++ source defining Toolkit::virtualKeyboardPicture(mode) with the three XPMs.
std::string KeyboardPicturesSource(const ConsoleFont& font);

// The pictures as contact-sheet entries.
std::vector<ImageEntry> KeyboardSheetEntries(const ConsoleFont& font);

// A C++ source defining ConsoleGlyphTable() with the renderer's 4,096-byte table.
std::string GlyphTableSource(const ConsoleFont& font);

}  // namespace artgen
