// One pixel of 1 to 4 bytes written `count` times in a row, at memory speed: the pixel is
// spread over a 16-byte pattern (48 bytes for 3-byte pixels, whose period is 3) and the
// run written a block at a time, as one memset for 1-byte pixels. The screen's delta
// fills and moves write their runs through it.
#pragma once

#include <cstddef>
#include <cstring>

// The pattern of `Block` bytes written over `total` bytes, the last block cut short.
template <size_t Block>
inline void FillBlocks(unsigned char* to, const unsigned char* pattern, size_t total)
{
    size_t done = 0;
    for (; done + Block <= total; done += Block)
        std::memcpy(to + done, pattern, Block);
    std::memcpy(to + done, pattern, total - done);
}

// Writes the `width`-byte pixel at `pixel` `count` times from `to` (width 1 to 4).
inline void FillPixels(unsigned char* to, const unsigned char* pixel, size_t width, size_t count)
{
    const size_t total = width * count;
    unsigned char pattern[48];
    switch (width) {
    case 1:
        std::memset(to, pixel[0], total);
        return;
    case 3:
        // A whole number of 3-byte pixels in each block.
        for (size_t i = 0; i < 48; i += 3)
            std::memcpy(pattern + i, pixel, 3);
        FillBlocks<48>(to, pattern, total);
        return;
    default:
        for (size_t i = 0; i < 16; i += width)
            std::memcpy(pattern + i, pixel, width);
        FillBlocks<16>(to, pattern, total);
        return;
    }
}
