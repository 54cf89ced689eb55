// The format header of a screen image as the host sends it: a Windows device-independent
// bitmap information header (40 bytes, little-endian) followed by its colour data (a
// colour table of 4-byte entries blue, green, red, reserved, or for BI_BITFIELDS the
// red, green and blue masks). Read field by field with bounds checks, never cast. The
// row geometry of the screen image is in screen_format.h.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitfields = 3;

// The fields of the information header that the session reads.
struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biClrUsed = 0;
};

// The little-endian value of `count` (1 to 4) bytes at `offset`.
uint32_t ReadLittleEndian(const unsigned char* data, size_t count, size_t offset);
// False when `length` bytes cannot hold the 40-byte header, or biSize is below 40 or
// beyond `length`.
bool ReadBitmapInfoHeader(const void* data, size_t length, BitmapInfoHeader* header);
// Entries of the colour table a depth implies: 16 for 4 bits, 256 for 8, 2 for 1, else 0.
int ColorTableCount(int depth);
