// What one conversion of the screen renderer reads, copied under the bitmap lock, and the
// row decoder that the 100-percent and the scaled conversions share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "session/render/rc_image_renderer.h"
#include "toolkit/bitmap.h"

struct CRCImageRenderer::Source {
    // A channel of a 15- to 32-bit pixel: ((pixel AND mask) << left) >> right, as a byte.
    struct MaskShift {
        uint32_t mask = 0;
        uint32_t left = 0;
        uint32_t right = 0;
        uint8_t Of(uint32_t pixel) const { return static_cast<uint8_t>(((pixel & mask) << left) >> right); }
    };

    const unsigned char* bits = nullptr;
    size_t stride = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    // Grey output: 4- and 8-bit images look up `table` (the grey table then); 15- to
    // 32-bit images are converted in colour and made grey from the channels.
    bool grey = false;
    const uint8_t* table = nullptr;  // R, G, B of 256 entries
    MaskShift channels[3];
    // 24 and 32 bits whose masks are whole bytes: the byte of each channel in a pixel.
    bool byteChannels = false;
    int byteIndex[3] = {0, 0, 0};

    const unsigned char* Row(int row) const { return bits + static_cast<size_t>(row) * stride; }
};

// Grey of a colour: G / 2 + B / 4 + R / 4, each quotient truncated.
inline uint8_t GreyOf(unsigned r, unsigned g, unsigned b)
{
    return static_cast<uint8_t>(g / 2 + b / 4 + r / 4);
}

// Converts `count` pixels of `row` from column `col0` to `out` in the format: Xrgb words
// (4 bytes apart), or R, G, B bytes `pixel` bytes apart (Rgb and Rgba). greyChannels
// makes 15- to 32-bit pixels grey (4 and 8 bits follow the table).
void ConvertScreenRow(const CRCImageRenderer::Source& source, const unsigned char* row, int col0, int count,
                      unsigned char* out, Toolkit::PixelFormat format, int pixel, bool greyChannels);
