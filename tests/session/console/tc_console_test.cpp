// The text console's protocol inside a session without a connection: packets 107, 204
// and 106 fed on RCTL, the console renderer on a recording canvas, and the hostile
// streams that must be dropped without harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "console_stream.h"
#include "../support/screen_fixture.h"
#include "session/console/tc_image_renderer.h"
#include "session/console/tc_input.h"
#include "session/console/tc_output.h"
#include "toolkit/bitmap.h"
#include "transport/data_input_stream.h"

namespace session_test {
namespace {

// A literal's bytes, NULs included.
template <size_t N>
std::string Raw(const char (&bytes)[N])
{
    // N counts the literal's closing NUL, so N - 1 keeps every byte, embedded NULs included, where
    // a plain C-string conversion would stop at the first NUL.
    return std::string(bytes, N - 1);
}

// Feeds console packets to a task made by the screen fixture and reads cells back from the console
// renderer's bitmap.
class ConsoleTaskTest : public ScreenTaskTest {
protected:
    void StartConsole(int version = 3)
    {
        // Below version 3 the console turns on without a renderer or an output, as the versions
        // test shows.
        MakeTask(version, false, true);
        // Packet 107 switches console mode on; the console's streams then come in packet 204.
        Feed(PacketOf(kPacketCONSOLEON, ""));
    }
    void Console(const std::string& stream) { Feed(PacketOf(kPacketCONSOLEDATA, stream)); }
    CTCImageRenderer* Renderer() { return task->GetConsoleRenderer(); }
    // The console's size in cells (0 x 0 before the first resize).
    std::string Size()
    {
        return std::to_string(Renderer()->GetColumns()) + "x" + std::to_string(Renderer()->GetRows());
    }
    // The first pixel of a cell.
    unsigned int CellColour(int column, int row)
    {
        const Toolkit::Bitmap* bitmap = Renderer()->GetDisplayBitmap();
        // Cells are 8 by 16 pixels at 3 bytes each, so a cell starts 16 bitmap rows per row down
        // and 24 bytes per column across.
        const unsigned char* p = const_cast<Toolkit::Bitmap*>(bitmap)->getPointer() +
                                 static_cast<size_t>(row) * 16 * bitmap->getBytesPerLine() + column * 24;
        // Packed as 0xRRGGBB, the form of the TCPALETTE entries it is compared with.
        return unsigned(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

TEST_F(ConsoleTaskTest, ConsoleModeSwapsTheCanvasRendererAndBack)
{
    StartConsole();
    ASSERT_NE(Renderer(), nullptr);
    EXPECT_TRUE(task->IsConsoleOn());
    // While the console is on, the canvas draws from the console renderer.
    EXPECT_EQ(canvas.renderer, Renderer());
    // A second 107 changes nothing.
    CTCImageRenderer* first = Renderer();
    Feed(PacketOf(kPacketCONSOLEON, ""));
    EXPECT_EQ(Renderer(), first);

    // A resize with its high bit set, 80 columns (0x50) by 25 rows (0x19), then 255, which ends
    // the stream.
    Console(Raw("\x81\x00\x50\x00\x19\xFF"));
    EXPECT_EQ(Size(), "80x25");
    // 80 columns of 8 pixels and 25 rows of 16 give 640 by 400.
    EXPECT_EQ(Renderer()->GetDisplayBitmap()->getWidth(), 640);
    EXPECT_EQ(Renderer()->GetDisplayBitmap()->getHeight(), 400);

    canvas.record.Clear();
    Feed(PacketOf(kPacketCONSOLEOFF, ""));
    EXPECT_FALSE(task->IsConsoleOn());
    EXPECT_EQ(task->GetConsoleRenderer(), nullptr);
    EXPECT_EQ(canvas.renderer, task->GetScreenRenderer());
    // Going back to the screen renderer resizes the canvas and invalidates it, and nothing else is
    // drawn.
    EXPECT_EQ(canvas.record.Lines(), std::vector<std::string>({"UpdateSize", "InvalidateCanvas"}));
    // 204 with the console off is ignored, and so is 106 again (but for the repaint).
    Console(Raw("\x81\x00\x50\x00\x19\xFF"));
    Feed(PacketOf(kPacketCONSOLEOFF, ""));
    EXPECT_EQ(ProtocolErrors(), 0u);
    EXPECT_TRUE(task->IsSessionOk());
}

// However many commands a console packet holds (each resize makes a new picture), none
// is decoded once the session is being ended.
TEST_F(ConsoleTaskTest, NothingIsDecodedOnceTheSessionEnds)
{
    StartConsole();
    Console(ResizeCommand(80, 25) + "\xFF");
    ASSERT_EQ(Size(), "80x25");
    CTCImageRenderer* renderer = Renderer();
    // With the session killed, the commands go straight to a fresh input rather than through a
    // packet.
    task->Kill();
    CTCInput input(task.get());
    std::string commands;
    // A hundred resizes to the largest accepted size, 512 by 256, each of which would otherwise
    // make a 4096 by 4096 bitmap.
    for (int i = 0; i < 100; ++i)
        commands += ResizeCommand(512, 256);
    CKMCDataInputStream stream(reinterpret_cast<unsigned char*>(commands.data()), static_cast<int>(commands.size()));
    input.ProcessInput(&stream, renderer);
    // The size from before the kill shows that no resize was decoded.
    EXPECT_EQ(Size(), "80x25");
}

TEST_F(ConsoleTaskTest, VersionsOneAndTwoDecodeWithoutARenderer)
{
    StartConsole(2);
    EXPECT_TRUE(task->IsConsoleOn());
    EXPECT_EQ(Renderer(), nullptr);
    EXPECT_EQ(task->GetConsoleOutput(), nullptr);
    // A resize, a complete content and a cursor are still read, but the canvas keeps the screen
    // renderer.
    Console(ResizeCommand(80, 25) + ContentCommand(0, 0, 0x17, "hello", true) + CursorCommand(1, 1, 0xB2, 15));
    EXPECT_EQ(canvas.renderer, task->GetScreenRenderer());
    EXPECT_TRUE(task->IsSessionOk());
}

TEST_F(ConsoleTaskTest, CommandsAreReadInOrderUntilTheStreamEnds)
{
    struct Case {
        const char* name;
        std::string stream;
        const char* size;     // after the stream
        bool contentDrawn;    // cell (0, 0) in background 1
    };
    // Attribute 0x10 gives background 1, so a drawn space turns cell (0, 0) into palette colour 1.
    const std::string content = ContentCommand(0, 0, 0x10, " ");
    const std::string resize = ResizeCommand(80, 25);
    const Case cases[] = {
        {"resize 1 x 1 ignored, then the data ends", Raw("\x01\x00\x01\x00\x01"), "0x0", false},
        {"resize, content", resize + content, "80x25", true},
        {"4 and 7 skipped", resize + "\x04\x07" + content, "80x25", true},
        {"9 ends the packet", resize + "\x09" + content, "80x25", false},
        {"terminate ends the packet", resize + "\x08" + Be16(3) + "bye" + content, "80x25", false},
        {"255 ends the packet", resize + "\xFF" + content, "80x25", false},
        {"a block's commands, then the packet's", BlockCommand(resize) + content, "80x25", true},
        {"commands inside and after a block",
         BlockCommand(resize + ContentCommand(5, 5, 0x20, "  ")) + "\x04" + content, "80x25", true},
        {"a block that does not inflate drops the rest", resize + "\x05" + Be16(4) + "junk" + content, "80x25",
         false},
        {"a block with a negative length", resize + "\x05" + Be16(-1) + content, "80x25", false},
        {"a content length that is negative", resize + "\x02\x10" + Be16(0) + Be16(0) + Be16(-2) + content,
         "80x25", false},
        {"a content cut short", resize + "\x02\x10" + Be16(0) + Be16(0) + Be16(9) + "ab", "80x25", false},
        {"127 outside a block goes on in the packet", resize + "\x7F" + content, "80x25", true},
        {"a block opened in a block replaces it",
         BlockCommand(resize + BlockCommand(ContentCommand(0, 0, 0x10, " ")) + ContentCommand(0, 0, 0x20, " ")),
         "80x25", true},
        {"a clipboard past the packet ends it", resize + ClipboardCommand(100, "abc") + content, "80x25", false},
        {"a clipboard above 65,536 bytes is dropped",
         resize + ClipboardCommand(70000, std::string(70000, 'x')) + content, "80x25", true},
        {"a plain clipboard text is dropped", resize + ClipboardCommand(4, "text") + content, "80x25", true},
        {"a compressed clipboard whose length lies is dropped",
         resize + [] {
             // Only the top bit marks the bytes as compressed; they carry a declared length of
             // 1000 that the 5 bytes after it do not fill.
             const std::string packed = Zlib(Be32(1000) + "short");
             return ClipboardCommand(0x80000000u | unsigned(packed.size()), packed);
         }() + content,
         "80x25", true},
        {"a compressed clipboard that does not inflate is dropped",
         resize + ClipboardCommand(0x80000004u, "junk") + content, "80x25", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh console, so nothing one stream leaves behind reaches the next.
        StartConsole();
        Console(c.stream);
        EXPECT_EQ(Size(), c.size);
        // Without a resize there is no bitmap to read a cell from.
        if (Renderer()->GetColumns() > 0) {
            EXPECT_EQ(CellColour(0, 0) == CTCImageRenderer::TCPALETTE[1], c.contentDrawn);
        }
        // Every hostile stream must be dropped quietly: no protocol error, the session still
        // running and no exception left pending.
        EXPECT_EQ(ProtocolErrors(), 0u);
        EXPECT_TRUE(task->IsSessionOk());
        EXPECT_EQ(CKMCException::GetException(), nullptr);
    }
}

TEST_F(ConsoleTaskTest, ResizesOutsideTheLimitsAreIgnored)
{
    struct Case {
        int columns, rows;
        const char* size;
    };
    // Sides of zero, negative sides, more than 512 columns or more than 256 rows leave the console
    // at 0x0; 512 by 256 is still taken.
    const Case cases[] = {
        {32767, 32767, "0x0"}, {-1, 25, "0x0"}, {80, -25, "0x0"}, {0, 0, "0x0"}, {1, 0, "0x0"},
        {513, 25, "0x0"},      {80, 257, "0x0"}, {512, 256, "512x256"}, {1, 2, "1x2"}, {2, 1, "2x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        StartConsole();
        Console(ResizeCommand(c.columns, c.rows));
        EXPECT_EQ(Size(), c.size);
    }
}

TEST_F(ConsoleTaskTest, ACompleteUpdateRepaintsTheChangedArea)
{
    StartConsole();
    // Moving the cursor to the last cell before the record is cleared keeps its repaint out of
    // what is checked next.
    Console(ResizeCommand(80, 25) + CursorCommand(79, 24, 0, 0));
    canvas.record.Clear();
    Console(ContentCommand(0, 0, 0x10, "     "));
    // Without the complete flag the content is drawn but no repaint is asked for.
    EXPECT_EQ(canvas.record.Count("UpdateBmp"), 0u);
    Console(ContentCommand(0, 0, 0x10, "     ", true));
    // Five cells of 8 pixels in the first row give the rectangle from (0, 0) to (40, 16).
    EXPECT_EQ(canvas.record.Lines(), std::vector<std::string>({"UpdateBmp(0,0,40,16)"}));
    EXPECT_EQ(CellColour(4, 0), CTCImageRenderer::TCPALETTE[1]);
    // Cell 5 was not written and stays black.
    EXPECT_EQ(CellColour(5, 0), 0u);
}

TEST_F(ConsoleTaskTest, HostileCursorsAreClampedOrNotDrawn)
{
    StartConsole();
    // Shape 0xFF is visible with height 127 and colour 200 is out of the palette; the negative and
    // far-off positions must not harm the session.
    Console(ResizeCommand(80, 25) + CursorCommand(5, 3, 0xFF, 200) + CursorCommand(-3, -7, 0xB2, 15) +
            CursorCommand(32767, 32767, 0xB2, 15));
    EXPECT_TRUE(task->IsSessionOk());
    // Sent again because the later cursor commands moved it away from (5, 3).
    Console(CursorCommand(5, 3, 0xFF, 200));
    // Height 127 is the whole cell, colour 200 is colour 8.
    EXPECT_EQ(CellColour(5, 3), CTCImageRenderer::TCPALETTE[8]);
}

}  // namespace
}  // namespace session_test
