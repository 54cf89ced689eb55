// The text console's renderer: cells, runs of spaces across rows, attributes, the
// cursor bar over its saved background, and the cells it must leave alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/render_doubles.h"
#include "session/console/console_glyphs.h"
#include "session/console/tc_image_renderer.h"
#include "toolkit/bitmap.h"

namespace session_test {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb PaletteRgb(int index)
{
    const unsigned int entry = CTCImageRenderer::TCPALETTE[index];
    return {int(entry >> 16 & 255), int(entry >> 8 & 255), int(entry & 255)};
}

class ConsoleRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer = std::make_unique<CTCImageRenderer>(&canvas);
        renderer->SetConsoleSize(80, 25);
        canvas.record.Clear();
    }
    Rgb Pixel(int x, int y)
    {
        const unsigned char* p = renderer->GetDisplayBitmap()->getPointer() +
                                 static_cast<size_t>(y) * renderer->GetDisplayBitmap()->getBytesPerLine() + x * 3;
        return {p[0], p[1], p[2]};
    }
    // Every pixel of the cell is that colour.
    bool CellIs(int column, int row, Rgb colour)
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (!(Pixel(column * 8 + x, row * 16 + y) == colour))
                    return false;
        return true;
    }
    void Draw(int column, int row, int attribute, const std::vector<unsigned char>& data)
    {
        renderer->Update(column, row, attribute, data.data(), static_cast<int>(data.size()));
    }

    RecordingCanvas canvas;
    std::unique_ptr<CTCImageRenderer> renderer;
};

TEST_F(ConsoleRendererTest, AResizeMakesABlackBitmapOfEightBySixteenCells)
{
    RecordingCanvas fresh;
    CTCImageRenderer console(&fresh);
    console.SetConsoleSize(80, 25);
    ASSERT_NE(console.GetDisplayBitmap(), nullptr);
    EXPECT_EQ(console.GetDisplayBitmap()->getWidth(), 640);
    EXPECT_EQ(console.GetDisplayBitmap()->getHeight(), 400);
    EXPECT_EQ(console.GetDisplayBitmap()->getBytesPerPixel(), 3);
    EXPECT_TRUE(console.IsReady());
    EXPECT_EQ(fresh.record.Lines(), std::vector<std::string>({"UpdateSize", "InvalidateCanvas"}));
}

TEST_F(ConsoleRendererTest, ARunOfSpacesFillsRowsAndGrowsTheChangedRectangle)
{
    renderer->ChangeCursor(79, 24, 0, 0, 0);  // a hidden cursor out of the way
    canvas.record.Clear();
    // 82 spaces on 80 columns in background 1.
    Draw(0, 0, 0x10, {0, ' ', 81});
    for (int column = 0; column < 80; ++column)
        ASSERT_TRUE(CellIs(column, 0, PaletteRgb(1))) << column;
    EXPECT_TRUE(CellIs(0, 1, PaletteRgb(1)));
    EXPECT_TRUE(CellIs(1, 1, PaletteRgb(1)));
    EXPECT_TRUE(CellIs(2, 1, PaletteRgb(0)));
    const Toolkit::Rect changed = renderer->GetChangedRect();
    EXPECT_EQ(changed.left, 0);
    EXPECT_EQ(changed.top, 0);
    EXPECT_EQ(changed.right, 80);
    EXPECT_EQ(changed.bottom, 2);
    // Drawing alone asks for no repaint (only the cursor's cell is repainted when drawn).
    EXPECT_EQ(canvas.record.Count("UpdateBmp"), 0u);
}

TEST_F(ConsoleRendererTest, AttributesColourTheCells)
{
    // {1, 0x4E} then a space: background 4.
    Draw(3, 2, 0x07, {1, 0x4E, ' '});
    EXPECT_TRUE(CellIs(3, 2, Rgb{0x00, 0x00, 0x84}));

    // 'A' in yellow on blue: each glyph bit in the foreground, the rest background.
    Draw(10, 5, 0x4E, {'A'});
    const unsigned char* glyphs = ConsoleGlyphTable();
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
        const unsigned char bits = glyphs[4032 + ('A' & 63) - 1024 * ('A' >> 6) - 64 * y];
        for (int x = 0; x < 8; ++x) {
            const bool set = bits & (0x80 >> x);
            lit += set;
            ASSERT_EQ(Pixel(80 + x, 80 + y), set ? PaletteRgb(14) : PaletteRgb(4)) << x << "," << y;
        }
    }
    EXPECT_GT(lit, 10);
    // {0, c, n} repeats a character: three more cells.
    Draw(0, 7, 0x07, {0, 'A', 2});
    EXPECT_EQ(renderer->GetChangedRect().bottom, 8);
    EXPECT_FALSE(CellIs(2, 7, PaletteRgb(0)));
    EXPECT_TRUE(CellIs(3, 7, PaletteRgb(0)));
}

TEST_F(ConsoleRendererTest, TheCursorBarCoversTheBottomOfItsCell)
{
    struct Case {
        const char* name;
        unsigned char shape;
        unsigned char colour;
        int barRows;
        Rgb bar;
    };
    const Case cases[] = {
        {"visible, 50 percent, white", 0xB2, 15, 8, PaletteRgb(15)},
        {"visible, 5 percent: no row", 0x85, 15, 0, PaletteRgb(15)},
        {"hidden", 0x32, 15, 0, PaletteRgb(15)},
        {"colour 200 is its low four bits", 0xB2, 200, 8, PaletteRgb(200 & 15)},
        {"height 127 is the whole cell", 0xFF, 12, 16, PaletteRgb(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw(0, 0, 0x20, {0, ' ', 255, 0, ' ', 255});  // background 2 under the cursor
        canvas.record.Clear();
        renderer->ChangeCursor(5, 3, c.shape >> 7, c.shape & 0x7F, c.colour);
        for (int y = 0; y < 16; ++y)
            ASSERT_EQ(Pixel(40 + 3, 48 + y), y >= 16 - c.barRows ? c.bar : PaletteRgb(2)) << y;
        EXPECT_EQ(canvas.record.Count("UpdateBmp(40,48,48,64)"), 1u);
        // Moving away restores the cell.
        renderer->ChangeCursor(6, 3, 0, 0, 0);
        EXPECT_TRUE(CellIs(5, 3, PaletteRgb(2)));
    }
}

TEST_F(ConsoleRendererTest, ASpaceOverTheCursorCellRedrawsTheBarOnTheNewBackground)
{
    renderer->ChangeCursor(2, 1, 1, 25, 15);
    Draw(0, 1, 0x50, {0, ' ', 9});
    for (int y = 0; y < 16; ++y)
        ASSERT_EQ(Pixel(16, 16 + y), y >= 12 ? PaletteRgb(15) : PaletteRgb(5)) << y;
    // Writing a character there keeps the bar too.
    Draw(2, 1, 0x50, {'x'});
    EXPECT_EQ(Pixel(16, 31), PaletteRgb(15));
}

TEST_F(ConsoleRendererTest, FillsBesideTheCursorCellLeaveNoBarBehindWhenTheCursorMoves)
{
    renderer->ChangeCursor(2, 1, 1, 25, 15);
    Draw(0, 1, 0x50, {0, ' ', 1});  // a run of two: the cells left of the cursor
    Draw(0, 0, 0x50, {0, ' ', 79});  // the whole row above
    renderer->ChangeCursor(5, 5, 1, 25, 15);
    EXPECT_TRUE(CellIs(2, 1, PaletteRgb(0)));
}

TEST_F(ConsoleRendererTest, CellsOutsideTheConsoleAreLeftAlone)
{
    // Negative positions: nothing drawn, no repaint asked for.
    renderer->ChangeCursor(-1, -1, 1, 100, 15);
    canvas.record.Clear();  // the bar's removal from (0, 0)
    renderer->ChangeCursor(80, 0, 1, 100, 15);
    renderer->ChangeCursor(0, 25, 1, 100, 15);
    renderer->ShowCursor(1);
    Draw(-5, -3, 0x70, {'A', 'B'});
    renderer->win_FillRect(-10, -10, 5, 5, 7);
    renderer->win_FillRect(78, 24, 100, 100, 7);  // clipped to the last two cells
    EXPECT_EQ(canvas.record.Count("UpdateBmp"), 0u);
    for (int column = 0; column < 78; ++column)
        ASSERT_TRUE(CellIs(column, 24, PaletteRgb(0))) << column;
    EXPECT_TRUE(CellIs(78, 24, PaletteRgb(7)));
    EXPECT_TRUE(CellIs(79, 24, PaletteRgb(7)));
    // Past the last row a long run draws nothing more.
    Draw(0, 24, 0x10, {0, ' ', 255, 0, ' ', 255});
    EXPECT_TRUE(CellIs(79, 24, PaletteRgb(1)));

    // A console without cells (before its first resize) draws nothing at all.
    RecordingCanvas other;
    CTCImageRenderer empty(&other);
    const unsigned char data[] = {'A', ' ', 0, ' ', 9};
    empty.Update(0, 0, 0x17, data, sizeof data);
    empty.ChangeCursor(0, 0, 1, 100, 15);
    empty.PutChar(0, 0, 1, 7, 'A');
    empty.win_FillRect(0, 0, 80, 25, 3);
    EXPECT_EQ(empty.GetDisplayBitmap(), nullptr);
    EXPECT_TRUE(other.record.Lines().empty());
}

}  // namespace
}  // namespace session_test
