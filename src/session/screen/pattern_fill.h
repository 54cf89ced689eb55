// One pixel of 1 to 4 bytes written `count` times in a row, at memory speed: the pixel is
// spread over a 16-byte pattern (48 bytes for 3-byte pixels, whose period is 3) and the
// run written a block at a time, as one memset for 1-byte pixels. The screen's delta
// fills and moves write their runs through it, and the deltas' literal runs are copied
// the same way.
#pragma once

#include <cstddef>
#include <cstring>

// The run of a `Width`-byte pixel in blocks of `Block` bytes (a whole number of pixels).
template <size_t Width, size_t Block>
inline void FillRun(unsigned char* to, const unsigned char* pixel, size_t count)
{
    static_assert(Block % Width == 0);
    const size_t total = Width * count;
    if (total < Block) {
        for (size_t at = 0; at < total; at += Width)
            std::memcpy(to + at, pixel, Width);
        return;
    }
    unsigned char pattern[Block];
    for (size_t at = 0; at < Block; at += Width)
        std::memcpy(pattern + at, pixel, Width);
    size_t done = 0;
    for (; done + Block <= total; done += Block)
        std::memcpy(to + done, pattern, Block);
    // The last block ends with the run, over part of the one before: it too starts on a
    // pixel, so the pattern lines up (fixed-size stores, no short copy).
    if (done < total)
        std::memcpy(to + total - Block, pattern, Block);
}

// Writes the `width`-byte pixel at `pixel` `count` times from `to` (width 1 to 4).
inline void FillPixels(unsigned char* to, const unsigned char* pixel, size_t width, size_t count)
{
    switch (width) {
    case 1:
        std::memset(to, pixel[0], count);
        return;
    case 2:
        FillRun<2, 16>(to, pixel, count);
        return;
    case 3:
        FillRun<3, 48>(to, pixel, count);
        return;
    default:
        FillRun<4, 16>(to, pixel, count);
        return;
    }
}

// Copies `count` bytes in 16-byte blocks, the last one ending with the run (over part of
// the one before): a literal run is written at memory speed wherever it starts (a
// compiler's inline string instructions are slow for the runs' few hundred bytes).
inline void CopyRun(unsigned char* to, const unsigned char* from, size_t count)
{
    if (count < 16) {
        std::memcpy(to, from, count);
        return;
    }
    size_t done = 0;
    for (; done + 16 <= count; done += 16)
        std::memcpy(to + done, from + done, 16);
    if (done < count)
        std::memcpy(to + count - 16, from + count - 16, 16);
}
