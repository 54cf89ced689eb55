/*
 * Validates the format headers that screen packets carry and computes the byte geometry of the
 * screen image and of rectangles inside it. CheckBitmap combines the accepted compression and
 * depth pairs, the side and size limits, and the length of the colour data. The row, column and
 * stride helpers all build on one rate in half-bytes per pixel, so 4-bit pixels use the same
 * arithmetic as wider ones.
 */
#include "session/screen/screen_format.h"

#include "session/screen/bitmap_info.h"

namespace {

bool Accepted(uint32_t compression, int depth)
{
    if (compression == kBiRgb)
        return depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
    if (compression == kBiBitfields)
        return depth == 15 || depth == 16 || depth == 32;
    return false;
}

// Bytes a pixel takes in memory, in halves (4-bit pixels take one half).
uint64_t HalfBytesPerPixel(int depth)
{
    // Of the accepted depths only 4 takes this branch. Depth 15 is stored in 2 bytes like 16, and
    // 24 gives 6 halves.
    if (depth < 8)
        return 1;
    if (depth == 15)
        return 4;
    return static_cast<uint64_t>(depth / 8) * 2;
}

}  // namespace

uint64_t ColorDataEntries(uint32_t clrUsed, uint32_t compression, int depth)
{
    // biClrUsed wins even under BI_BITFIELDS and may reach 2^32 - 1, which the 64-bit result and
    // the callers' 4x multiply hold.
    if (clrUsed != 0)
        return clrUsed;
    if (compression == kBiBitfields)
        return 3;
    if (depth == 4)
        return 16;
    if (depth == 8)
        return 256;
    return 0;
}

uint64_t RectRowBytes(int depth, int64_t width)
{
    if (width <= 0)
        return 0;
    // Rounds up: 5 pixels at 4 bits take (5 + 1) / 2 = 3 bytes.
    return (static_cast<uint64_t>(width) * HalfBytesPerPixel(depth) + 1) / 2;
}

uint64_t RectXBytes(int depth, int64_t x)
{
    if (x <= 0)
        return 0;
    // Rounds down to the byte holding column x: x = 5 at 4 bits gives byte 2.
    return static_cast<uint64_t>(x) * HalfBytesPerPixel(depth) / 2;
}

uint64_t ScreenImageStride(int depth, int64_t width)
{
    // For example, 24 bits at width 3 gives 9 bytes, padded to 12.
    return (RectRowBytes(depth, width) + 3) / 4 * 4;
}

uint64_t ScreenImageBytes(int depth, int64_t width, int64_t height)
{
    if (width < 1 || height < 1)
        return 0;
    return ScreenImageStride(depth, width) * static_cast<uint64_t>(height);
}

int CheckBitmap(const void* data, unsigned long length, int withPixels)
{
    BitmapInfoHeader header;
    if (!ReadBitmapInfoHeader(data, length, &header))
        return 0;
    const int depth = header.biBitCount;
    if (!Accepted(header.biCompression, depth))
        return 0;
    // Sizes are computed only after the depth and sides are bounded, so the image's byte count
    // stays small.
    if (header.biWidth < 1 || header.biWidth > kMaxScreenSide || header.biHeight < 1 ||
        header.biHeight > kMaxScreenSide)
        return 0;
    const uint64_t image = ScreenImageBytes(depth, header.biWidth, header.biHeight);
    if (image > kMaxScreenImageBytes)
        return 0;
    uint64_t need = header.biSize + 4 * ColorDataEntries(header.biClrUsed, header.biCompression, depth);
    if (withPixels)
        need += image;
    return length >= need ? 1 : 0;
}

int to_int(unsigned char* data, int count, int offset)
{
    return static_cast<int>(ReadLittleEndian(data, static_cast<size_t>(count), static_cast<size_t>(offset)));
}
