// The console font: 8 x 16 glyphs read from Debian PSF console fonts (PSF 1 or 2,
// gzip-compressed, with their Unicode tables) and arranged as code page 437, the
// character set of the host's text console. The first font that has a code point's
// character gives its glyph, so a font missing some of the page's symbols can be
// completed by a second one of the same face.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace artgen {

// 16 rows of 8 pixels, bit 7 the leftmost pixel.
using Glyph = std::array<unsigned char, 16>;

class ConsoleFont {
public:
    // Reads the fonts; throws std::runtime_error when one cannot be read, is not an
    // 8 x 16 PSF with a Unicode table, or no font has a glyph for some code point.
    explicit ConsoleFont(const std::vector<std::string>& paths);

    // The glyph of code page 437 character c.
    const Glyph& Cp437(unsigned char c) const { return m_glyphs[c]; }

    // The 4,096-byte table of the console renderer: a 512 x 64 one-bit image, 64 bytes a
    // pixel row, stored bottom row first; character c in band c >> 6 at byte column
    // c & 63, its top row at 4032 + (c & 63) - 1024 * (c >> 6), each lower row 64
    // bytes before.
    std::vector<unsigned char> RendererTable() const;

private:
    std::array<Glyph, 256> m_glyphs{};
};

// "a.psf.gz,b.psf.gz" -> the paths.
std::vector<std::string> SplitFontList(const std::string& list);

}  // namespace artgen
