// The screen packets' shared checks: whether a format header (with its colour data and,
// optionally, its pixel rows) is one the session takes, and the byte geometry of the
// screen image and of a rectangle inside it. Everything from the host is computed in
// 64 bits, so no size or offset it sends can wrap.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest side of a screen image, and the most memory one may take.
inline constexpr int64_t kMaxScreenSide = 16384;
inline constexpr uint64_t kMaxScreenImageBytes = 256ull * 1024 * 1024;

// 1 when `length` bytes at `data` hold an accepted format header (BI_RGB with 4, 8, 16,
// 24 or 32 bits a pixel, or BI_BITFIELDS with 15, 16 or 32), its colour data and, with
// withPixels, the pixel rows; width and height must run from 1 to kMaxScreenSide and the
// image take at most kMaxScreenImageBytes.
int CheckBitmap(const void* data, unsigned long length, int withPixels);

// The little-endian value of `count` (1 to 4) bytes at `offset`.
int to_int(unsigned char* data, int count, int offset);

// The colour data's entries (n): biClrUsed when not 0, else 3 for BI_BITFIELDS, 16 for
// 4 bits and 256 for 8 bits a pixel, 0 otherwise.
uint64_t ColorDataEntries(uint32_t clrUsed, uint32_t compression, int depth);

// Bytes of one row of a screen image (rows bottom row first, each padded to 4 bytes),
// and of the whole image (stride x height); 0 when a side is below 1.
uint64_t ScreenImageStride(int depth, int64_t width);
uint64_t ScreenImageBytes(int depth, int64_t width, int64_t height);

// Bytes of `width` pixels inside a row, and the offset of column x: two pixels a byte
// below 8 bits (a row's last odd pixel takes a whole byte), 2 bytes for depth 15.
uint64_t RectRowBytes(int depth, int64_t width);
uint64_t RectXBytes(int depth, int64_t x);
