/*
 * Checks the GdkPixdata header at the front of the stream and, if it passes, describes the pixel
 * rows that follow without copying them. The checks run in a fixed order (size, magic, type,
 * dimensions, rowstride, declared length, bytes present), so the first rule that fails names the
 * error.
 */
#include "toolkit/pixdata.h"

#include <climits>

namespace Toolkit {

namespace {

uint32_t ReadBigEndian(const unsigned char* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

PixdataError parsePixdata(std::span<const unsigned char> stream, PixdataImage& image)
{
    if (stream.size() < kPixdataHeaderSize)
        return PixdataError::TooShort;
    const unsigned char* header = stream.data();
    if (ReadBigEndian(header) != kPixdataMagic)
        return PixdataError::BadMagic;
    // The fields are held in 64 bits, so the products below stay exact for any 32-bit field
    // values.
    const uint64_t length = ReadBigEndian(header + 4);
    const uint32_t type = ReadBigEndian(header + 8);
    const uint64_t rowstride = ReadBigEndian(header + 12);
    const uint64_t width = ReadBigEndian(header + 16);
    const uint64_t height = ReadBigEndian(header + 20);

    if (type != kPixdataRawRgb8 && type != kPixdataRawRgba8)
        return PixdataError::BadType;
    const int channels = type == kPixdataRawRgba8 ? 4 : 3;
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return PixdataError::BadSize;
    // 64-bit arithmetic: none of these products can wrap.
    if (rowstride < width * channels)
        return PixdataError::SmallRowstride;
    // The length must match exactly. For example, width 2, RGB, rowstride 8 and height 3 need a
    // length of 24 + 8 x 3 = 48. The next check still lets the stream run longer than the length.
    if (length != kPixdataHeaderSize + rowstride * height)
        return PixdataError::BadLength;
    if (length > stream.size())
        return PixdataError::Truncated;

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = channels;
    image.rowstride = static_cast<size_t>(rowstride);
    // The view points into the caller's bytes, so those bytes must outlive the image.
    image.pixels = header + kPixdataHeaderSize;
    return PixdataError::None;
}

}  // namespace Toolkit
