/*
 * Builds an 8 x 16 code page 437 font from a list of PSF files read through zlib. ReadPsf accepts
 * either header form, copies the glyph bitmaps and maps each single character of the font's
 * Unicode table to the first glyph naming it. The constructor fills codes 1 to 255 by looking up
 * the page's character, then its alternative, across the fonts in list order, and throws if none
 * has it. RendererTable lays the result out as one 4096-byte bitmap.
 */
#include "console_font.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace artgen {

namespace {

// Code page 437 as Unicode, with the graphic forms of the control positions (0 is blank).
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Forms some fonts carry in place of the page's own (the pointers of 0x10 and 0x11).
char32_t Alternative(char32_t c)
{
    switch (c) {
    case 0x25BA: return 0x25B6;
    case 0x25C4: return 0x25C0;
    // 0 means no alternative; the constructor never looks 0 up.
    default: return 0;
    }
}

std::vector<unsigned char> ReadGzip(const std::string& path)
{
    // gzread also passes an uncompressed file through unchanged, so plain PSF files are read too.
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error(path + ": cannot open");
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    int n;
    // The loop stops at 0 at the end and at a negative count on a read error; the error is thrown
    // only after the file is closed.
    while ((n = gzread(file, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    gzclose(file);
    if (n < 0)
        throw std::runtime_error(path + ": cannot decompress");
    return bytes;
}

uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    // Little-endian. The top byte is widened first so that shifting it by 24 cannot reach an int's
    // sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Decodes one UTF-8 sequence at b[at]; advances at. 0xFFFFFFFF for a broken one.
char32_t NextUtf8(const std::vector<unsigned char>& b, size_t end, size_t& at)
{
    const unsigned char first = b[at++];
    // The lead byte gives the number of continuation bytes. A lone continuation byte, or a lead of
    // 0xF8 and up, is broken.
    int more = first < 0x80 ? 0 : (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : (first & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0)
        return 0xFFFFFFFF;
    // 0x3F >> more keeps the lead byte's payload bits. For example, E2 98 BA has more 2 and gives
    // c = 2, then 0x98, then 0x263A.
    char32_t c = more == 0 ? first : first & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        // A broken sequence leaves at on the offending byte, so a terminator there is still seen
        // by the caller. The lead byte is always consumed, so the caller's loop advances.
        if (at >= end || (b[at] & 0xC0) != 0x80)
            return 0xFFFFFFFF;
        c = c << 6 | (b[at++] & 0x3F);
    }
    return c;
}

// One font: its glyphs and the first glyph of each character its table names.
struct PsfFont {
    std::vector<Glyph> glyphs;
    // Filled with emplace, so when several glyphs name one character the first keeps it.
    std::map<char32_t, size_t> byChar;
};

PsfFont ReadPsf(const std::string& path)
{
    const std::vector<unsigned char> b = ReadGzip(path);
    PsfFont font;
    auto fail = [&](const char* why) { return std::runtime_error(path + ": " + why); };
    auto note = [&](char32_t c, size_t glyph) { font.byChar.emplace(c, glyph); };
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        const unsigned mode = b[2], height = b[3];
        // Mode bit 0 selects 512 glyphs, bit 1 says a Unicode table follows; each glyph is 16
        // one-byte rows.
        const size_t count = mode & 1 ? 512 : 256;
        if (height != 16 || !(mode & 2))
            throw fail("not an 8 x 16 font with a Unicode table");
        size_t at = 4 + count * 16;
        if (b.size() < at)
            throw fail("cut short");
        for (size_t i = 0; i < count; ++i) {
            Glyph g;
            std::copy_n(b.begin() + 4 + i * 16, 16, g.begin());
            font.glyphs.push_back(g);
        }
        // Each glyph's entry: characters, then sequences after 0xFFFE (not used here),
        // ended by 0xFFFF.
        bool inSequence = false;
        // Entries are 16-bit little-endian. A table that runs out early leaves later glyphs
        // unnamed instead of failing.
        for (size_t glyph = 0; glyph < count && at + 2 <= b.size(); at += 2) {
            const char32_t c = b[at] | b[at + 1] << 8;
            if (c == 0xFFFF)
                ++glyph, inSequence = false;
            else if (c == 0xFFFE)
                inSequence = true;
            else if (!inSequence)
                note(c, glyph);
        }
        return font;
    }
    if (b.size() < 32 || Le32(b, 0) != 0x864AB572)
        throw fail("not a PSF font");
    // The glyphs start at headerSize as the file gives it, not at a fixed 32.
    const uint32_t headerSize = Le32(b, 8), flags = Le32(b, 12), count = Le32(b, 16), glyphSize = Le32(b, 20);
    const uint32_t height = Le32(b, 24), width = Le32(b, 28);
    if (width != 8 || height != 16 || glyphSize != 16 || !(flags & 1))
        throw fail("not an 8 x 16 font with a Unicode table");
    size_t at = size_t{headerSize} + size_t{count} * 16;
    if (count > 65536 || b.size() < at)
        throw fail("cut short");
    for (size_t i = 0; i < count; ++i) {
        Glyph g;
        std::copy_n(b.begin() + headerSize + i * 16, 16, g.begin());
        font.glyphs.push_back(g);
    }
    // Each glyph's entry: UTF-8 characters, then sequences after 0xFE (not used here),
    // ended by 0xFF.
    bool inSequence = false;
    // Every branch advances at, so the loop ends after the last glyph's 0xFF or at the end of the
    // data.
    for (size_t glyph = 0; glyph < count && at < b.size();) {
        if (b[at] == 0xFF) {
            ++glyph, ++at, inSequence = false;
        } else if (b[at] == 0xFE) {
            ++at, inSequence = true;
        } else {
            const char32_t c = NextUtf8(b, b.size(), at);
            if (!inSequence && c != 0xFFFFFFFF)
                note(c, glyph);
        }
    }
    return font;
}

}  // namespace

ConsoleFont::ConsoleFont(const std::vector<std::string>& paths)
{
    std::vector<PsfFont> fonts;
    for (const std::string& path : paths)
        fonts.push_back(ReadPsf(path));
    for (int code = 1; code < 256; ++code) {
        const Glyph* found = nullptr;
        // The page's own character is tried in every font, in list order, before its alternative
        // is tried in any. So an earlier font's alternative never beats a later font's exact form.
        for (char32_t c : {kCp437[code], Alternative(kCp437[code])}) {
            for (const PsfFont& font : fonts) {
                auto it = c ? font.byChar.find(c) : font.byChar.end();
                if (it != font.byChar.end()) {
                    // found points into fonts, which stays unchanged until the glyph is copied
                    // below.
                    found = &font.glyphs[it->second];
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            throw std::runtime_error("no console font has a glyph for code page 437 character " + std::to_string(code));
        m_glyphs[code] = *found;
    }
    // 0 is the blank of the code page's NUL.
    m_glyphs[0] = Glyph{};
}

std::vector<unsigned char> ConsoleFont::RendererTable() const
{
    // Worked indices: code 0 row 0 lands at 4032, code 65 row 0 at 3009, code 192 row 15 at 0, and
    // code 63 row 0 at 4095. That gives lines of 64 codes in four bands of 16 rows, filled from
    // the end of the table back to its start, with each byte written once.
    std::vector<unsigned char> table(4096, 0);
    for (int c = 0; c < 256; ++c)
        for (int row = 0; row < 16; ++row)
            table[4032 + (c & 63) - 1024 * (c >> 6) - 64 * row] = m_glyphs[c][row];
    return table;
}

std::vector<std::string> SplitFontList(const std::string& list)
{
    std::vector<std::string> paths;
    size_t start = 0;
    // start can equal the size after a trailing comma; that empty piece is skipped like any other.
    // So "a,,b," gives a and b, and an empty list gives none.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string path = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!path.empty())
            paths.push_back(path);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return paths;
}

}  // namespace artgen
