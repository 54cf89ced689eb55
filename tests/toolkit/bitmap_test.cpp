// Bitmaps and cursors: row strides, pixels with and without alpha and in Xrgb words, the
// alpha channel added, bitmaps without a buffer, built-in and broken images, XPM data, and a cursor
// that keeps its picture after its bitmap is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/cursor.h"
#include "toolkit/gtk/bitmap_private.h"
#include "toolkit/gtk/cursor_private.h"
#include "toolkit/resource_manager.h"
#include "toolkit_test_support.h"

namespace {

using toolkit_test::LogHome;

// Each case's stride is the width times the bytes per pixel, rounded up to a multiple of four: 5 ×
// 3 = 15 becomes 16, 26 × 3 = 78 becomes 80, while 5 × 4 = 20 and 4 × 3 = 12 stay. Depths of 16
// and 8 bits are still held as three bytes a pixel.
TEST(Bitmap, ChannelsAndRowStrides)
{
    const struct {
        int width, height, bpp, bytesPerPixel, bytesPerLine;
    } cases[] = {
        {5, 2, 24, 3, 16}, {5, 2, 32, 4, 20}, {5, 2, 16, 3, 16}, {5, 2, 8, 3, 16},
        {1, 1, 24, 3, 4},  {4, 3, 24, 3, 12}, {7, 1, 32, 4, 28}, {26, 26, 24, 3, 80},
    };
    for (const auto& c : cases) {
        Toolkit::Bitmap bitmap(c.width, c.height, c.bpp);
        ASSERT_NE(bitmap.getPointer(), nullptr);
        EXPECT_EQ(bitmap.getBytesPerPixel(), c.bytesPerPixel) << c.width << " " << c.bpp;
        EXPECT_EQ(bitmap.getBytesPerLine(), c.bytesPerLine) << c.width << " " << c.bpp;
        EXPECT_EQ(bitmap.getWidth(), c.width);
        EXPECT_EQ(bitmap.getHeight(), c.height);
    }
    Toolkit::Bitmap icon(26, 26, 24);
    // The rectangle starts at nines so the test shows that getRect writes all four fields, giving
    // (0, 0) to (width, height).
    Toolkit::Rect rect{9, 9, 9, 9};
    icon.getRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 26);
    EXPECT_EQ(rect.bottom, 26);
}

// Writes (r, g, b[, a]) at (x, y) through the pointer, as the renderers do.
void Put(Toolkit::Bitmap& bitmap, int x, int y, std::vector<unsigned char> pixel)
{
    // The byte offset is y times the stride plus x times the bytes per pixel: (2, 1) in the
    // 3-wide, 24-bit bitmap lands at 1 × 12 + 2 × 3 = 18. The caller must pass as many bytes as
    // the bitmap has a pixel.
    std::memcpy(bitmap.getPointer() + y * bitmap.getBytesPerLine() + x * bitmap.getBytesPerPixel(), pixel.data(),
                pixel.size());
}

TEST(Bitmap, PixelsCarryTheirAlphaInTheLeadingByte)
{
    LogHome home;
    Toolkit::Bitmap rgb(3, 2, 24);
    Put(rgb, 2, 1, {0x10, 0x20, 0x30});
    // The Color reads as alpha first, then red, green and blue; a three-channel pixel reads with
    // alpha 0.
    EXPECT_EQ(rgb.getPixel(2, 1), (Toolkit::Color{0, 0x10, 0x20, 0x30}));
    EXPECT_TRUE(home.logContains("n_channels: 3\n"));

    Toolkit::Bitmap rgba(3, 2, 32);
    Put(rgba, 0, 1, {0x40, 0x50, 0x60, 0x7F});
    EXPECT_EQ(rgba.getPixel(0, 1), (Toolkit::Color{0x7F, 0x40, 0x50, 0x60}));

    // Adding alpha keeps the colours and makes every pixel opaque, once.
    rgb.addAlphaChannel();
    EXPECT_EQ(rgb.getBytesPerPixel(), 4);
    EXPECT_EQ(rgb.getPixel(2, 1), (Toolkit::Color{0xFF, 0x10, 0x20, 0x30}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(rgb.getPixel(x, y).alpha, 0xFF);
    // A bitmap that already has four channels keeps its very buffer and its pixels when asked to
    // add alpha.
    unsigned char* before = rgba.getPointer();
    rgba.addAlphaChannel();
    EXPECT_EQ(rgba.getPointer(), before);
    EXPECT_EQ(rgba.getPixel(0, 1), (Toolkit::Color{0x7F, 0x40, 0x50, 0x60}));

    // Xrgb: a word 0x00RRGGBB a pixel, no alpha, and none added.
    Toolkit::Bitmap xrgb(3, 2, Toolkit::PixelFormat::Xrgb);
    EXPECT_EQ(xrgb.getFormat(), Toolkit::PixelFormat::Xrgb);
    EXPECT_EQ(xrgb.getBytesPerPixel(), 4);
    EXPECT_EQ(xrgb.getBytesPerLine(), 12);
    const uint32_t word = 0xAB102030;  // the top byte is not shown
    // The word goes in at row 1 (byte 12) plus pixel 1 (4 more bytes) and is read back as one
    // native 32-bit word. Its top byte is dropped and alpha reads as 0.
    std::memcpy(xrgb.getPointer() + xrgb.getBytesPerLine() + 4, &word, sizeof word);
    EXPECT_EQ(xrgb.getPixel(1, 1), (Toolkit::Color{0, 0x10, 0x20, 0x30}));
    // Xrgb keeps its format after the call, while the three-channel bitmap above became Rgba.
    xrgb.addAlphaChannel();
    EXPECT_EQ(xrgb.getFormat(), Toolkit::PixelFormat::Xrgb);
    EXPECT_EQ(rgb.getFormat(), Toolkit::PixelFormat::Rgba);
    EXPECT_EQ(Toolkit::Bitmap(2, 2, 24).getFormat(), Toolkit::PixelFormat::Rgb);
}

TEST(Bitmap, NoBufferForAnEmptyOrNegativeSize)
{
    LogHome home;
    // Each of the four sizes has a zero or negative side, and each gives a bitmap with no buffer
    // and zero sizes.
    for (auto [width, height] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {5, -7}}) {
        Toolkit::Bitmap bitmap(width, height, 24);
        EXPECT_EQ(bitmap.getPointer(), nullptr);
        EXPECT_EQ(bitmap.getWidth(), 0);
        EXPECT_EQ(bitmap.getBytesPerLine(), 0);
        EXPECT_EQ(bitmap.getBytesPerPixel(), 0);
        bitmap.addAlphaChannel();  // nothing to do
    }
    // There is one log line per bitmap, so four in all; the second line checks the text of the
    // zero-width case as logged.
    EXPECT_EQ(home.logCount("cannot allocate buffer\n"), 4u);
    EXPECT_TRUE(home.logContains("width: 0, height:10, bpp: 24\n"));
}

TEST(Bitmap, BuiltInImages)
{
    LogHome home;
    // The built-in resource is 72 × 64 with four channels, so its stride is 72 × 4 = 288 with no
    // padding.
    Toolkit::Bitmap frame(248);
    EXPECT_EQ(frame.getWidth(), 72);
    EXPECT_EQ(frame.getHeight(), 64);
    EXPECT_EQ(frame.getBytesPerPixel(), 4);
    EXPECT_EQ(frame.getBytesPerLine(), 288);
    EXPECT_TRUE(home.logContains("created from resource 248, width 72, height 64\n"));
    Toolkit::Bitmap logo(10530);
    EXPECT_EQ(logo.getBytesPerPixel(), 3);

    // An id the resource manager does not hold gives a null buffer and a log line naming the id.
    Toolkit::Bitmap absent(204);
    EXPECT_EQ(absent.getPointer(), nullptr);
    EXPECT_TRUE(home.logContains("cannot find resource id 204\n"));
}

void PutWord(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    // The word is written most significant byte first, so 0x01010002 becomes the bytes 01 01 00
    // 02.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

TEST(Bitmap, BrokenBlobsGiveNoBuffer)
{
    // A sound 2 x 2 RGBA stream and broken copies of it.
    std::vector<unsigned char> good(24 + 8 * 2, 0xAB);
    PutWord(good, 0, 0x47646B50);
    PutWord(good, 4, 24 + 16);
    PutWord(good, 8, 0x01010002);
    PutWord(good, 12, 8);
    PutWord(good, 16, 2);
    PutWord(good, 20, 2);
    // Each copy changes a single header word of the good stream and nothing else.
    auto broken = [&](size_t at, uint32_t value) {
        std::vector<unsigned char> bytes = good;
        PutWord(bytes, at, value);
        return bytes;
    };
    const std::vector<std::vector<unsigned char>> blobs = {
        broken(0, 0x47646B51),                                       // bad magic
        broken(4, 24 + 15),                                          // short length
        broken(12, 7),                                               // small rowstride
        std::vector<unsigned char>(good.begin(), good.end() - 1),    // truncated
        std::vector<unsigned char>(good.begin(), good.begin() + 10), // header cut
    };
    const int testId = 999999;
    {
        LogHome home;
        Toolkit::ResourceManager::instance().setForTesting(testId, {good.data(), good.size()});
        Toolkit::Bitmap sound(testId);
        // All four bytes of pixel (1, 1) read 0xAB, alpha included, so the stream is taken as four
        // channels.
        EXPECT_EQ(sound.getPixel(1, 1), (Toolkit::Color{0xAB, 0xAB, 0xAB, 0xAB}));
    }
    for (const auto& blob : blobs) {
        LogHome home;
        Toolkit::ResourceManager::instance().setForTesting(testId, {blob.data(), blob.size()});
        Toolkit::Bitmap bitmap(testId);
        EXPECT_EQ(bitmap.getPointer(), nullptr);
        EXPECT_TRUE(home.logContains("cannot create pixmap from resource 999999\n"));
    }
    // The test id is handed an empty blob once the test is done.
    Toolkit::ResourceManager::instance().setForTesting(testId, {});
}

TEST(Bitmap, FromXpmData)
{
    LogHome home;
    // In the XPM header, the width is 3, the height is 2, there are 2 colours and 1 character per
    // pixel. The dot is red and the space is None, so (0, 0) is opaque red and (1, 0) has alpha 0.
    static const char* const kXpm[] = {"3 2 2 1", ". c #FF0000", "  c None", ". .", " . "};
    Toolkit::Bitmap bitmap(kXpm);
    ASSERT_NE(bitmap.getPointer(), nullptr);
    EXPECT_EQ(bitmap.getBytesPerPixel(), 4);
    EXPECT_EQ(bitmap.getPixel(0, 0), (Toolkit::Color{0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(bitmap.getPixel(1, 0).alpha, 0);
    EXPECT_TRUE(home.logContains("width 3, height 2\n"));

    // The header promises two rows, but no pixel rows follow.
    static const char* const kBroken[] = {"3 2 2 1", ". c #FF0000"};
    Toolkit::Bitmap broken(kBroken);
    EXPECT_EQ(broken.getPointer(), nullptr);
    EXPECT_TRUE(home.logContains("cannot create pixmap from memory struct at 0x"));
}

TEST(Cursor, OutlivesItsBitmap)
{
    auto bitmap = std::make_unique<Toolkit::Bitmap>(4, 3, 32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            Put(*bitmap, x, y, {0x11, 0x22, 0x33, static_cast<unsigned char>(x == y ? 255 : 0)});
    Toolkit::Cursor cursor(bitmap.get(), 2, 1);
    bitmap.reset();

    Toolkit::CursorPrivate* gtk = cursor.get();
    EXPECT_EQ(gtk->getXHot(), 2);
    EXPECT_EQ(gtk->getYHot(), 1);
    EXPECT_EQ(gtk->getWidth(), 4);
    EXPECT_EQ(gtk->getHeight(), 3);
    GdkPixbuf* pixels = gtk->getBitmap();
    ASSERT_NE(pixels, nullptr);
    const guchar* row1 = gdk_pixbuf_get_pixels(pixels) + gdk_pixbuf_get_rowstride(pixels);
    // Row 1 starts one stride in, and pixel 1 is 4 bytes further; its fourth byte is alpha.
    EXPECT_EQ(row1[4 + 3], 255);  // (1, 1)
    EXPECT_EQ(row1[0 + 3], 0);    // (0, 1)
    EXPECT_EQ(row1[4], 0x11);

    // A bitmap with no buffer gives a cursor with no picture.
    Toolkit::Bitmap empty(0, 0, 32);
    Toolkit::Cursor none(&empty, 0, 0);
    EXPECT_EQ(none.get()->getBitmap(), nullptr);
}

}  // namespace
