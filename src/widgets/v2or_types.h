// The small value types shared by the whole widget library: colours, text layout flags,
// drawing rectangles and points, and the device type.
#pragma once

#include <cstdint>

// A 32-bit colour 0xAARRGGBB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using V2ORColor = uint32_t;

namespace V2OR {

// Text layout bits. Left (0x01) is the default and has no effect; horizontal centre wins
// over right, and of the vertical bits top wins over bottom over centre.
enum TextFlags : uint32_t {
    TextLeft = 0x01,
    TextRight = 0x02,
    TextHCenter = 0x04,
    TextTop = 0x08,
    TextBottom = 0x10,
    TextVCenter = 0x20,
    TextWordWrap = 0x40,
    TextSingleLine = 0x80,
};

inline TextFlags operator|(TextFlags a, TextFlags b)
{
    return static_cast<TextFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// A drawing rectangle. The layout's rectangles are inclusive (right and bottom are the
// last column and row); image boxes are given as left, top, width right - left and
// height bottom - top.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const Rect&) const = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const Point&) const = default;
};

// A pixel size (of a measured text, for instance).
struct Size {
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const Size&) const = default;
};

// Stored with a device, never interpreted.
enum DeviceType : int32_t {
    DeviceDrawable = 0,
    DeviceMemory = 1,
};

// The four channels of a colour, 0-255 each.
inline constexpr unsigned ColorAlpha(V2ORColor colour) { return (colour >> 24) & 0xFF; }
inline constexpr unsigned ColorRed(V2ORColor colour) { return (colour >> 16) & 0xFF; }
inline constexpr unsigned ColorGreen(V2ORColor colour) { return (colour >> 8) & 0xFF; }
inline constexpr unsigned ColorBlue(V2ORColor colour) { return colour & 0xFF; }

}  // namespace V2OR
