// The pixel-data reader accepts exactly the raw 8-bit RGB and RGBA streams whose
// header agrees with itself and with the bytes given.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "toolkit/pixdata.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Toolkit::PixdataError;

// Writes value big-endian, most significant byte first: 0x01010002 becomes the bytes 01 01 00 02.
void PutWord(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A well-formed stream: `width` x `height` pixels, `rowstride` bytes a row.
Bytes Stream(uint32_t type, uint32_t width, uint32_t height, uint32_t rowstride)
{
    // 24 header bytes (six words), then rowstride times height pixel bytes filled with 0x5A; the
    // size_t keeps that product from overflowing 32 bits.
    Bytes bytes(24 + size_t{rowstride} * height, 0x5A);
    PutWord(bytes, 0, 0x47646B50);
    // The length field covers the whole buffer, header included.
    PutWord(bytes, 4, static_cast<uint32_t>(bytes.size()));
    PutWord(bytes, 8, type);
    PutWord(bytes, 12, rowstride);
    PutWord(bytes, 16, width);
    PutWord(bytes, 20, height);
    return bytes;
}

TEST(Pixdata, ReadsRgbAndRgba)
{
    Toolkit::PixdataImage image;
    // 281 RGB pixels need 843 bytes a row, so a rowstride of 844 carries one byte of padding; the
    // stream is 24 + 844 * 3 = 2556 bytes.
    Bytes rgb = Stream(0x01010001, 281, 3, 844);
    ASSERT_EQ(Toolkit::parsePixdata(rgb, image), PixdataError::None);
    EXPECT_EQ(image.width, 281);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.rowstride, 844u);
    // The image points into the given buffer, just past the 24-byte header.
    EXPECT_EQ(image.pixels, rgb.data() + 24);

    Bytes rgba = Stream(0x01010002, 72, 64, 288);
    // One extra byte after a stream whose length field still says 24 + 288 * 64; it must be
    // ignored, not refused.
    rgba.push_back(0);  // bytes after the stream are not part of it
    ASSERT_EQ(Toolkit::parsePixdata(rgba, image), PixdataError::None);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.rowstride, 288u);
}

TEST(Pixdata, RefusesBrokenStreams)
{
    // 4 x 3 RGBA with rowstride 16 exactly: length 24 + 16 * 3 = 72, the base every broken case
    // alters.
    const Bytes good = Stream(0x01010002, 4, 3, 16);
    // Each case breaks one thing. "height 0" also lowers the length to 24 so only the size is
    // wrong. In "wrapping product" the rowstride 0x10000 is exactly 0x4000 * 4, so only the length
    // check, done without 32-bit wrap, can refuse it.
    const struct {
        const char* what;
        Bytes stream;
        PixdataError error;
    } cases[] = {
        {"empty", {}, PixdataError::TooShort},
        {"header cut", Bytes(good.begin(), good.begin() + 23), PixdataError::TooShort},
        {"bad magic", [&] { Bytes b = good; b[0] = 'g'; return b; }(), PixdataError::BadMagic},
        {"run-length encoded", [&] { Bytes b = good; PutWord(b, 8, 0x02010002); return b; }(), PixdataError::BadType},
        {"16-bit samples", [&] { Bytes b = good; PutWord(b, 8, 0x01020002); return b; }(), PixdataError::BadType},
        {"colour type 3", [&] { Bytes b = good; PutWord(b, 8, 0x01010003); return b; }(), PixdataError::BadType},
        {"width 0", [&] { Bytes b = good; PutWord(b, 16, 0); return b; }(), PixdataError::BadSize},
        {"height 0", [&] { Bytes b = good; PutWord(b, 20, 0); PutWord(b, 4, 24); return b; }(), PixdataError::BadSize},
        {"width beyond int", [&] { Bytes b = good; PutWord(b, 16, 0x80000000u); return b; }(), PixdataError::BadSize},
        {"small rowstride", [&] { Bytes b = good; PutWord(b, 12, 15); return b; }(), PixdataError::SmallRowstride},
        {"rowstride for RGB on RGBA", Stream(0x01010002, 4, 3, 12), PixdataError::SmallRowstride},
        {"short length", [&] { Bytes b = good; PutWord(b, 4, 24 + 16 * 3 - 1); return b; }(), PixdataError::BadLength},
        {"long length", [&] { Bytes b = good; PutWord(b, 4, 24 + 16 * 4); return b; }(), PixdataError::BadLength},
        // 24 + 0x10000 * 0x10000 wraps to 24 in 32 bits; the reader must not be fooled.
        {"wrapping product",
         [&] { Bytes b = good; PutWord(b, 12, 0x10000); PutWord(b, 16, 0x4000); PutWord(b, 20, 0x10000); PutWord(b, 4, 24); return b; }(),
         PixdataError::BadLength},
        {"truncated pixels", Bytes(good.begin(), good.end() - 1), PixdataError::Truncated},
        {"header only", Bytes(good.begin(), good.begin() + 24), PixdataError::Truncated},
    };
    // A fresh image each time: a refused stream must leave pixels null, not pointing into the
    // bytes.
    for (const auto& c : cases) {
        Toolkit::PixdataImage image;
        EXPECT_EQ(Toolkit::parsePixdata(c.stream, image), c.error) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
}

}  // namespace
