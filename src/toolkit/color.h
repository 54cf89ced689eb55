// Toolkit::Color, a colour of the toolkit's drawing.
#pragma once

#include <cstdint>

namespace Toolkit {

// Four bytes: a leading byte that drawing does not read (a pixel's alpha where a bitmap
// reports one, 0 when built from a Win32 COLORREF), then red, green and blue.
struct Color {
    unsigned char alpha = 0;
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;

    // From a Win32 COLORREF 0x00BBGGRR: red is the lowest byte.
    static Color fromColorref(uint32_t colorref)
    {
        return {0, static_cast<unsigned char>(colorref), static_cast<unsigned char>(colorref >> 8),
                static_cast<unsigned char>(colorref >> 16)};
    }
    bool operator==(const Color&) const = default;
};

}  // namespace Toolkit
