// The screen renderer: formats, 100-percent conversions of every depth, grey, palettes,
// zoom geometry and the hostile-input cases.
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "session/screen/screen_format.h"

namespace session_test {
namespace {

// header holds bytes from FormatHeader; expected lists the converted colours from the left.
struct GoldenCase {
    const char* name;
    std::vector<uint8_t> header;
    std::vector<uint8_t> row;  // the one row of pixels
    std::vector<Rgb> expected;
};

// Entries left unset stay 0 and so read black. Entry's three arguments come out in Rgb order, as
// the golden cases show.
std::vector<uint32_t> FourBitTable()
{
    std::vector<uint32_t> table(16, 0);
    table[1] = Entry(0x30, 0x20, 0x10);
    table[2] = Entry(0x60, 0x50, 0x40);
    table[15] = Entry(0xFF, 0xFF, 0xFF);
    return table;
}

std::vector<uint32_t> EightBitTable()
{
    std::vector<uint32_t> table(256, 0);
    table[7] = Entry(0x01, 0x02, 0x03);
    table[200] = Entry(0xAA, 0xBB, 0xCC);
    return table;
}

// Traces: 4-bit 0x12, 0xF0 gives indices 1, 2, 15. 16-bit 0x7FFF (little-endian) puts 31 in each
// 5-bit field, and 31 << 3 = 0xF8. 5-6-5 green 0x07E0 gives 63 << 2 = 0xFC. 24-bit bytes 01 02 03
// come out as red 03, green 02, blue 01. The last case takes red from mask 0xFF, the first byte.
TEST_F(ScreenRendererTest, ConvertsEachDepthAt100Percent)
{
    const GoldenCase cases[] = {
        {"4-bit palette, high nibble first", FormatHeader(3, 1, 4, kBiRgb, 0, FourBitTable()), {0x12, 0xF0},
         {{0x30, 0x20, 0x10}, {0x60, 0x50, 0x40}, {0xFF, 0xFF, 0xFF}}},
        {"8-bit palette", FormatHeader(2, 1, 8, kBiRgb, 0, EightBitTable()), {7, 200},
         {{0x01, 0x02, 0x03}, {0xAA, 0xBB, 0xCC}}},
        {"16-bit default 5-5-5", FormatHeader(3, 1, 16), {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00},
         {{0xF8, 0xF8, 0xF8}, {0xF8, 0, 0}, {0, 0, 0xF8}}},
        {"16-bit bit fields 5-6-5", FormatHeader(3, 1, 16, kBiBitfields, 0, {0xF800, 0x07E0, 0x001F}),
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00},
         {{0xF8, 0, 0}, {0, 0xFC, 0}, {0, 0, 0xF8}}},
        {"15-bit bit fields, 2 bytes a pixel", FormatHeader(2, 1, 15, kBiBitfields, 0, {0x7C00, 0x03E0, 0x001F}),
         {0xFF, 0x7F, 0xE0, 0x03},
         {{0xF8, 0xF8, 0xF8}, {0, 0xF8, 0}}},
        {"15-bit default masks", FormatHeader(1, 1, 15), {0x1F, 0x7C}, {{0xF8, 0, 0xF8}}},
        {"24-bit", FormatHeader(2, 1, 24), {0x01, 0x02, 0x03, 0xFF, 0x80, 0x00},
         {{0x03, 0x02, 0x01}, {0x00, 0x80, 0xFF}}},
        {"32-bit, the fourth byte ignored", FormatHeader(2, 1, 32), {0x01, 0x02, 0x03, 0xEE, 0x10, 0x20, 0x30, 0x00},
         {{0x03, 0x02, 0x01}, {0x30, 0x20, 0x10}}},
        {"32-bit bit fields in another order", FormatHeader(1, 1, 32, kBiBitfields, 0, {0xFF, 0xFF00, 0xFF0000}),
         {0x11, 0x22, 0x33, 0x44}, {{0x11, 0x22, 0x33}}},
    };
    for (const auto& c : cases) {
        // MakeFormat returns the new pixel buffer, or null when the header is refused. Each case
        // gets a fresh format before its row is copied in.
        unsigned char* bits = MakeFormat(c.header);
        ASSERT_NE(bits, nullptr) << c.name;
        std::memcpy(bits, c.row.data(), c.row.size());
        RenderAll();
        for (size_t x = 0; x < c.expected.size(); ++x)
            EXPECT_EQ(DisplayPixel(static_cast<int>(x), 0), c.expected[x]) << c.name << ", pixel " << x;
    }
}

// By these numbers the shift is the top set bit of the mask minus 7. For 5-6-5: red 0xF800 has top
// bit 15, giving 8; green 0x07E0 gives 10 - 7 = 3; blue 0x1F gives 4 - 7 = -3. Default 16-bit is
// 5-5-5 with red 0x7C00, top bit 14, giving 7. 32-bit red has top bit 23, giving 16.
TEST_F(ScreenRendererTest, MasksAndShifts)
{
    ASSERT_NE(MakeFormat(FormatHeader(4, 4, 16, kBiBitfields, 0, {0xF800, 0x07E0, 0x001F})), nullptr);
    EXPECT_EQ(renderer.GetChannelShift(0), 8);
    EXPECT_EQ(renderer.GetChannelShift(1), 3);
    EXPECT_EQ(renderer.GetChannelShift(2), -3);
    ASSERT_NE(MakeFormat(FormatHeader(4, 4, 16)), nullptr);
    EXPECT_EQ(renderer.GetChannelMask(0), 0x7C00u);
    EXPECT_EQ(renderer.GetChannelShift(0), 7);
    EXPECT_EQ(renderer.GetChannelShift(1), 2);
    EXPECT_EQ(renderer.GetChannelShift(2), -3);
    ASSERT_NE(MakeFormat(FormatHeader(4, 4, 32)), nullptr);
    EXPECT_EQ(renderer.GetChannelShift(0), 16);
    EXPECT_EQ(renderer.GetChannelShift(1), 8);
    EXPECT_EQ(renderer.GetChannelShift(2), 0);
}

// Rows are padded to whole 4-byte units. 5 pixels at 4 bits is 20 bits, 3 bytes, padded to 4. At
// 24 bits it is 15 bytes, padded to 16. 15-bit pixels take 2 bytes, so 10 bytes pad to 12.
TEST_F(ScreenRendererTest, SourceRowLengths)
{
    ASSERT_NE(MakeFormat(FormatHeader(5, 2, 4)), nullptr);
    EXPECT_EQ(renderer.GetStride(), 4);
    ASSERT_NE(MakeFormat(FormatHeader(5, 2, 24)), nullptr);
    EXPECT_EQ(renderer.GetStride(), 16);
    ASSERT_NE(MakeFormat(FormatHeader(5, 2, 15, kBiBitfields, 0, {0x7C00, 0x03E0, 0x1F})), nullptr);
    EXPECT_EQ(renderer.GetStride(), 12);
    EXPECT_EQ(ScreenImageStride(15, 64), 128u);
    EXPECT_EQ(ScreenImageStride(32, 5), 20u);
}

// The grey values match (R >> 2) + (G >> 1) + (B >> 2). White 255 gives 63 + 127 + 63 = 253, and
// red gives 63. At 16 bits, 0xF8 gives 62 + 124 + 62 = 248 and 62.
TEST_F(ScreenRendererTest, GreyWhileUnfocusedUnlessFullScreen)
{
    std::vector<uint32_t> table(16, 0);
    table[1] = Entry(0xFF, 0xFF, 0xFF);
    table[2] = Entry(0xFF, 0, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        std::vector<uint8_t> row;
        Rgb colour[2];
        int grey[2];
    } cases[] = {
        {"24-bit white and red", FormatHeader(2, 1, 24), {0xFF, 0xFF, 0xFF, 0, 0, 0xFF},
         {{0xFF, 0xFF, 0xFF}, {0xFF, 0, 0}}, {253, 63}},
        {"16-bit white and red", FormatHeader(2, 1, 16), {0xFF, 0x7F, 0x00, 0x7C},
         {{0xF8, 0xF8, 0xF8}, {0xF8, 0, 0}}, {248, 62}},
        {"4-bit white and red", FormatHeader(2, 1, 4, kBiRgb, 0, table), {0x12},
         {{0xFF, 0xFF, 0xFF}, {0xFF, 0, 0}}, {253, 63}},
    };
    for (const auto& c : cases) {
        unsigned char* bits = MakeFormat(c.header);
        ASSERT_NE(bits, nullptr) << c.name;
        std::memcpy(bits, c.row.data(), c.row.size());
        canvas.unfocused = true;
        canvas.fullscreen = false;
        RenderAll();
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(DisplayPixel(x, 0), (Rgb{c.grey[x], c.grey[x], c.grey[x]})) << c.name;
        // Full screen shows colour even while unfocused.
        canvas.fullscreen = true;
        RenderAll();
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(DisplayPixel(x, 0), c.colour[x]) << c.name;
        // Restores focus so that the next case's format is made in the plain state.
        canvas.unfocused = false;
        canvas.fullscreen = false;
    }
}

TEST_F(ScreenRendererTest, ConvertsNothingUnlessRunningOpenAndReady)
{
    // 2 pixels at 24 bits pad to an 8-byte stride, so 16 bytes fill both rows.
    unsigned char* bits = MakeFormat(FormatHeader(2, 2, 24));
    ASSERT_NE(bits, nullptr);
    std::memset(bits, 0x40, 16);
    // Gate 0 stops running, gate 1 closes the canvas, and gate 2 holds the bitmap lock. Each one
    // alone must leave the 0x11 fill untouched.
    for (int gate = 0; gate < 3; ++gate) {
        FillDisplay(0x11);
        canvas.running = gate != 0;
        canvas.open = gate != 1;
        if (gate == 2)
            renderer.LockBitmap();
        RenderAll();
        EXPECT_EQ(DisplayPixel(0, 0), (Rgb{0x11, 0x11, 0x11})) << gate;
        canvas.running = true;
        canvas.open = true;
        // Undoes gate 2's lock before the next gate.
        renderer.ReleaseBitmap();
    }
    RenderAll();
    EXPECT_EQ(DisplayPixel(0, 0), (Rgb{0x40, 0x40, 0x40}));
}

// The rectangle's rows count from the top, while display rows are buffer rows with the bottom row
// first. Rows 0..9 of a 768-row picture are therefore buffer rows 758..767, and columns 0..9. One
// UpdateBmp goes to the canvas, and the visible overlay gets the same rectangle.
TEST_F(ScreenRendererTest, RenderScreenConvertsTheRectangleInBufferRows)
{
    unsigned char* bits = MakeFormat(FormatHeader(1024, 768, 32));
    ASSERT_NE(bits, nullptr);
    std::memset(bits, 0x77, static_cast<size_t>(renderer.GetStride()) * 768);
    FillDisplay(0);
    RecordingComponent overlay(0, 0, 5, 5, true);
    renderer.AddComponent(&overlay);
    canvas.record.Clear();
    const Toolkit::Rect r{0, 0, 10, 10};
    renderer.RenderScreen(&r);
    EXPECT_EQ(DisplayPixel(0, 758), (Rgb{0x77, 0x77, 0x77}));
    EXPECT_EQ(DisplayPixel(9, 767), (Rgb{0x77, 0x77, 0x77}));
    EXPECT_EQ(DisplayPixel(10, 767), (Rgb{0, 0, 0}));
    EXPECT_EQ(DisplayPixel(0, 757), (Rgb{0, 0, 0}));
    EXPECT_EQ(canvas.record.Lines(), std::vector<std::string>{"UpdateBmp(0,0,10,10)"});
    EXPECT_EQ(overlay.record.Lines(), std::vector<std::string>{"update(0,0,10,10)"});
    renderer.RemoveComponent(&overlay);
}

TEST_F(ScreenRendererTest, NewFormatRequestsAndComponents)
{
    RecordingComponent overlay(0, 0, 5, 5, false);
    renderer.AddComponent(&overlay);
    // A new format asks the canvas for UpdateSize, InvalidateCanvas and EnableCanvas in that
    // order. Every listed component is told of it, hidden ones included.
    ASSERT_NE(MakeFormat(FormatHeader(8, 8, 24)), nullptr);
    EXPECT_EQ(canvas.record.Lines(), (std::vector<std::string>{"UpdateSize", "InvalidateCanvas", "EnableCanvas"}));
    EXPECT_EQ(overlay.record.Lines(), std::vector<std::string>{"format"});
    EXPECT_TRUE(renderer.IsReady());

    // Same size: no layout; a size change reported through the flag instead.
    canvas.record.Clear();
    // Same 8 x 8 size at another depth: no UpdateSize.
    ASSERT_NE(MakeFormat(FormatHeader(8, 8, 16)), nullptr);
    EXPECT_EQ(canvas.record.Count("UpdateSize"), 0u);
    const auto header = FormatHeader(9, 8, 16);
    int sizeChanged = 0;
    {
        // CreateBitmap is called directly under the lock. A width change from 8 to 9 is reported
        // only by setting sizeChanged to 1, with no UpdateSize.
        RendererBitmapLock lock(renderer);
        ASSERT_NE(renderer.CreateBitmap(header.data(), static_cast<DWORD>(header.size()), &sizeChanged), nullptr);
    }
    EXPECT_EQ(sizeChanged, 1);
    EXPECT_EQ(canvas.record.Count("UpdateSize"), 0u);
    renderer.RemoveComponent(&overlay);
}

TEST_F(ScreenRendererTest, RefusesUnusableHeadersAndKeepsTheOldFormat)
{
    ASSERT_NE(MakeFormat(FormatHeader(8, 8, 24)), nullptr);
    // Refused in turn: zero width, negative height, a side over kMaxImageSide, depth 12, and 39
    // bytes, which is shorter than a 40-byte info header. None of them disturbs the 8 x 8 24-bit
    // format.
    const std::vector<uint8_t> bad[] = {
        FormatHeader(0, 8, 24),
        FormatHeader(8, -8, 24),
        FormatHeader(CRCImageRenderer::kMaxImageSide + 1, 8, 24),
        FormatHeader(8, 8, 12),
        std::vector<uint8_t>(39, 0),
    };
    for (const auto& header : bad)
        EXPECT_EQ(MakeFormat(header), nullptr);
    EXPECT_TRUE(renderer.IsReady());
    EXPECT_EQ(renderer.GetBmpWidth(), 8);
    EXPECT_EQ(renderer.GetDepth(), 24);
}

TEST_F(ScreenRendererTest, PaletteChangesRepaintOnlyWhenAColourDiffers)
{
    unsigned char* bits = MakeFormat(FormatHeader(2, 1, 8, kBiRgb, 0, EightBitTable()));
    ASSERT_NE(bits, nullptr);
    bits[0] = 7;
    canvas.record.Clear();
    auto same = EightBitTable();
    same[7] |= 0xFF000000;  // only the fourth byte differs
    auto header = FormatHeader(2, 1, 8, kBiRgb, 0, same);
    // SetPalette hands back the existing buffer. Entry 7 differs only in its fourth byte, so
    // nothing is repainted.
    EXPECT_EQ(renderer.SetPalette(header.data(), static_cast<DWORD>(header.size())), bits);
    EXPECT_TRUE(canvas.record.Lines().empty());

    auto changed = EightBitTable();
    changed[7] = Entry(0x90, 0x91, 0x92);
    header = FormatHeader(2, 1, 8, kBiRgb, 0, changed);
    EXPECT_EQ(renderer.SetPalette(header.data(), static_cast<DWORD>(header.size())), bits);
    // A real colour change repaints the whole 2 x 1 picture once.
    EXPECT_EQ(canvas.record.Lines(), std::vector<std::string>{"UpdateBmp(0,0,2,1)"});
    RenderAll();
    EXPECT_EQ(DisplayPixel(0, 0), (Rgb{0x90, 0x91, 0x92}));
}

// Inputs that once read or wrote outside their memory; ASan checks each.
TEST_F(ScreenRendererTest, HostileFormatsStayInsideTheirMemory)
{
    // A zero mask gives channel 0 (and the shift search ends).
    unsigned char* bits = MakeFormat(FormatHeader(2, 1, 16, kBiBitfields, 0, {0, 0x07E0, 0x001F}));
    ASSERT_NE(bits, nullptr);
    // With a zero red mask, 0xFFFF converts to red 0, green 63 << 2 = 0xFC and blue 31 << 3 =
    // 0xF8.
    EXPECT_EQ(renderer.GetChannelShift(0), 0);
    bits[0] = 0xFF;
    bits[1] = 0xFF;
    RenderAll();
    EXPECT_EQ(DisplayPixel(0, 0), (Rgb{0, 0xFC, 0xF8}));

    // 4-bit indices above biClrUsed read black from the full table.
    bits = MakeFormat(FormatHeader(2, 1, 4, kBiRgb, 2, {Entry(1, 2, 3), Entry(4, 5, 6)}));
    ASSERT_NE(bits, nullptr);
    // 0x1F gives indices 1 and 15. With biClrUsed at 2, index 1 is Entry(4, 5, 6) and index 15 is
    // black.
    bits[0] = 0x1F;
    RenderAll();
    EXPECT_EQ(DisplayPixel(0, 0), (Rgb{4, 5, 6}));
    EXPECT_EQ(DisplayPixel(1, 0), (Rgb{0, 0, 0}));

    // A larger palette than the stored copy holds: only the stored entries change.
    std::vector<uint32_t> big(256, Entry(9, 9, 9));
    auto header = FormatHeader(2, 1, 4, kBiRgb, 256, big);
    // The stored copy holds the two entries of the previous format, so only indices 0 and 1 become
    // 9, 9, 9 and index 15 stays black.
    EXPECT_EQ(renderer.SetPalette(header.data(), static_cast<DWORD>(header.size())), bits);
    RenderAll();
    EXPECT_EQ(DisplayPixel(0, 0), (Rgb{9, 9, 9}));
    EXPECT_EQ(DisplayPixel(1, 0), (Rgb{0, 0, 0}));

    // A header that claims more colour data than it carries: the missing part is black.
    auto shortHeader = FormatHeader(2, 1, 8, kBiRgb, 0, {Entry(7, 7, 7)});
    bits = MakeFormat(shortHeader);
    ASSERT_NE(bits, nullptr);
    // Index 255 lies past the single entry the header carries, so it reads black, while index 0
    // reads 7, 7, 7.
    bits[1] = 255;
    RenderAll();
    EXPECT_EQ(DisplayPixel(0, 0), (Rgb{7, 7, 7}));
    EXPECT_EQ(DisplayPixel(1, 0), (Rgb{0, 0, 0}));
    header = FormatHeader(2, 1, 8, kBiRgb, 0xFFFFFFFF, {Entry(8, 8, 8)});
    // biClrUsed of 0xFFFFFFFF with one entry: only the memory checks judge this call.
    renderer.SetPalette(header.data(), static_cast<DWORD>(header.size()));
}

TEST_F(ScreenRendererTest, ZoomRequestsAreLimitedAndTheCurrentOneChangesNothing)
{
    ASSERT_NE(MakeFormat(FormatHeader(100, 50, 24)), nullptr);
    // Requests are held to 20..200. A 100 x 50 picture is 20 wide at 20 percent and 200 x 100 at
    // 200 percent.
    renderer.SetZoom(10, 1, 1);
    EXPECT_EQ(renderer.GetZoom(), 20);
    EXPECT_EQ(renderer.GetWidth(), 20);
    renderer.SetZoom(250, 1, 1);
    EXPECT_EQ(renderer.GetZoom(), 200);
    EXPECT_EQ(renderer.GetWidth(), 200);
    EXPECT_EQ(renderer.GetHeight(), 100);
    canvas.record.Clear();
    renderer.SetZoom(200, 1, 1);
    EXPECT_TRUE(canvas.record.Lines().empty());
    // Repeating the current zoom records nothing. A change records DisableMagnifiers, UpdateSize
    // and InvalidateCanvas.
    renderer.SetZoom(100, 0, 1);
    EXPECT_EQ(canvas.record.Lines(),
              (std::vector<std::string>{"DisableMagnifiers", "UpdateSize", "InvalidateCanvas"}));
    EXPECT_EQ(renderer.ZPos(77), 77);
    EXPECT_EQ(renderer.NZPos(77), 77);
}

TEST_F(ScreenRendererTest, ZoomFactors)
{
    ASSERT_NE(MakeFormat(FormatHeader(1024, 8, 32)), nullptr);
    renderer.SetZoom(50, 0, 0);
    // 0x8000 is one half in 16.16. NZPos(10) = 10 / 0.5 = 20, and ZPos(-3) = -1.5, rounded down to
    // -2.
    EXPECT_EQ(renderer.GetForwardFactor(), 0x8000u);
    EXPECT_EQ(renderer.NZPos(10), 20);
    EXPECT_EQ(renderer.ZPos(-3), -2);  // negative values round down
    Toolkit::Rect r{10, 20, 30, 40};
    renderer.ZRect(&r);
    EXPECT_EQ(r, (Toolkit::Rect{5, 10, 15, 20}));
    renderer.NZRect(&r);
    EXPECT_EQ(r, (Toolkit::Rect{10, 20, 30, 40}));
}

TEST_F(ScreenRendererTest, ZoomBeforeAnyFormatIsKeptForTheFirstOne)
{
    // With no format yet, the zoom is kept without any canvas call. The first 200 x 100 picture
    // then shows at 300 x 150.
    renderer.SetZoom(150, 1, 1);
    EXPECT_EQ(renderer.GetZoom(), 150);
    EXPECT_TRUE(canvas.record.Lines().empty());
    ASSERT_NE(MakeFormat(FormatHeader(200, 100, 24)), nullptr);
    EXPECT_EQ(renderer.GetWidth(), 300);
    EXPECT_EQ(renderer.GetHeight(), 150);
    EXPECT_EQ(renderer.ZPos(200), 300);

    // A picture too small for the zoom keeps one display pixel.
    ASSERT_NE(MakeFormat(FormatHeader(2, 2, 24)), nullptr);
    renderer.SetZoom(20, 1, 1);
    // 2 x 20 percent is 0.4, which becomes one display pixel, and NZPos(1) = 1 / 0.2 = 5.
    EXPECT_EQ(renderer.GetWidth(), 1);
    EXPECT_EQ(renderer.NZPos(1), 5);
}

TEST_F(ScreenRendererTest, FirstPictureTooLargeSwitchesAutoZoomOn)
{
    canvas.SetClient(800, 600);
    ASSERT_NE(MakeFormat(FormatHeader(1280, 1024, 16)), nullptr);
    EXPECT_TRUE(renderer.IsAutoZoomMode());
    // The height limits the fit: 600 / 1024 is 58.6, truncated to 58. Then 1280 x 0.58 = 742.4
    // gives 742, and 1024 x 0.58 = 593.9 gives 593.
    EXPECT_EQ(renderer.GetZoom(), 58);
    EXPECT_EQ(renderer.GetWidth(), 742);
    EXPECT_EQ(renderer.GetHeight(), 593);

    // The canvas grows: auto-zoom refits to 100; switching it off keeps the zoom.
    canvas.SetClient(2000, 2000);
    renderer.OnResize();
    // Refitting never goes above 100 even when the canvas is larger.
    EXPECT_EQ(renderer.GetZoom(), 100);
    renderer.SetAutoZoomMode(0, 1);
    canvas.SetClient(640, 512);
    renderer.OnResize();
    EXPECT_EQ(renderer.GetZoom(), 100);
    renderer.SetAutoZoomMode(1, 1);
    // Switching auto-zoom back on refits at once: 640 / 1280 = 512 / 1024 = 50.
    EXPECT_EQ(renderer.GetZoom(), 50);
}

TEST_F(ScreenRendererTest, FirstPictureThatFitsKeepsZoom100)
{
    canvas.SetClient(800, 600);
    ASSERT_NE(MakeFormat(FormatHeader(640, 480, 16)), nullptr);
    EXPECT_FALSE(renderer.IsAutoZoomMode());
    EXPECT_EQ(renderer.GetZoom(), 100);
    // Only the first picture fits itself.
    ASSERT_NE(MakeFormat(FormatHeader(1280, 1024, 16)), nullptr);
    EXPECT_EQ(renderer.GetZoom(), 100);
}

}  // namespace
}  // namespace session_test
