// Screen moves (packet 112) on a screen image: copies against a reference that copies
// through a temporary buffer, fills at every depth, saves into the back buffer, the
// repainted area, and packets that must end the session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/screen_fixture.h"
#include "session/channels/chan_recv_buffer.h"

namespace {

using namespace session_test;

// Writes the value little-endian in two bytes and keeps only its low 16 bits: 0x1234 becomes 0x34,
// 0x12.
Bytes U16(unsigned value)
{
    return Bytes{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Codes for an entry's first field.
enum { kCopy = 0, kFill = 1, kSave = 2 };

// One entry: operation, rectangle {left, top, right, bottom}, then the copy source (a, b)
// or the colour's low and high halves.
Bytes Entry(unsigned op, unsigned left, unsigned top, unsigned right, unsigned bottom, unsigned a = 0,
            unsigned b = 0)
{
    // Every entry is eight 16-bit fields, 16 bytes in all, and the last field is always zero; this
    // is why an uncompressed packet of n entries carries 16n bytes.
    return U16(op) + U16(left) + U16(top) + U16(right) + U16(bottom) + U16(a) + U16(b) + U16(0);
}

Bytes FillEntry(unsigned left, unsigned top, unsigned right, unsigned bottom, uint32_t colour)
{
    // The colour is split across the two source fields: 0x11223344 gives a = 0x3344 and b =
    // 0x1122.
    return Entry(kFill, left, top, right, bottom, colour & 0xFFFF, colour >> 16);
}

// MOVES with its entries as sent (compressed by the caller for compression 1 and 2).
Bytes Moves(DWORD count, const Bytes& data, DWORD usize, DWORD compression = 0)
{
    // The body is count, the size of data as sent, usize (the size after decoding), the
    // compression, and then data; PacketOf adds the type and the total length in front.
    return PacketOf(kPacketMOVES, U32(count) + U32(static_cast<DWORD>(data.size())) + U32(usize) + U32(compression) +
                                      data);
}

Bytes Moves(const std::vector<Bytes>& entries)
{
    Bytes data;
    for (const Bytes& e : entries)
        data += e;
    // The uncompressed form: usize equals the data's size and the compression is 0.
    return Moves(static_cast<DWORD>(entries.size()), data, static_cast<DWORD>(data.size()));
}

class ScreenMovesTest : public ScreenTaskTest {
protected:
    // A recognisable picture: every byte differs from its neighbours.
    void Paint()
    {
        // Writes straight through the image's bits; (i * 7 + i / 251) changes by 7 or 8 from one
        // byte to the next, so no byte equals its neighbour.
        const ScreenImageState& s = Screen();
        for (uint64_t i = 0; i < s.imageBytes; ++i)
            s.bits[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    // The image with {left, top, right, bottom} copied from (srcLeft, srcTop) through a
    // temporary copy (bytes per pixel `bpp`, rows stored bottom row first).
    static Bytes Reference(Bytes image, uint64_t stride, int height, int bpp, int left, int top, int right,
                           int bottom, int srcLeft, int srcTop)
    {
        // Every row reads from this untouched copy, so an overlapping copy never sees rows it has
        // already written, as with a temporary buffer.
        const Bytes before = image;
        for (int row = 0; row < bottom - top; ++row) {
            // Image row y is memory row height - 1 - y. With height 30 and top 0, the first row
            // lands at 29 * stride + left * bpp.
            const uint64_t to = (height - 1 - (top + row)) * stride + left * bpp;
            const uint64_t from = (height - 1 - (srcTop + row)) * stride + srcLeft * bpp;
            image.replace(to, (right - left) * bpp, before.substr(from, (right - left) * bpp));
        }
        return image;
    }
};

// In every case except the last, source and target overlap, so a copy made in the wrong row or
// byte order would differ from Reference.
TEST_F(ScreenMovesTest, CopiesEqualACopyThroughATemporaryBuffer)
{
    struct Case {
        int left, top, right, bottom, srcLeft, srcTop;
    };
    const Case cases[] = {
        {0, 0, 100, 10, 0, 5},    // scrolling up by 5 rows
        {0, 5, 100, 15, 0, 0},    // scrolling down
        {10, 0, 110, 10, 0, 0},   // right, overlapping in every row
        {0, 3, 100, 13, 10, 0},   // left and down
        {40, 20, 60, 30, 40, 20}, // onto itself
    };
    for (const Case& c : cases) {
        // A fresh image for each case keeps earlier copies from leaking into the next expectation.
        MakeImage(120, 30, 32);
        Paint();
        const Bytes expected =
            Reference(Image(), Screen().stride, 30, 4, c.left, c.top, c.right, c.bottom, c.srcLeft, c.srcTop);
        // Cleared so that the count below covers only this packet.
        canvas.record.Clear();
        Feed(Moves({Entry(kCopy, c.left, c.top, c.right, c.bottom, c.srcLeft, c.srcTop)}));
        EXPECT_EQ(Image(), expected) << c.left << "," << c.top << " from " << c.srcLeft << "," << c.srcTop;
        // The destination rectangle is repainted exactly once, named as left, top, right, bottom.
        EXPECT_EQ(canvas.record.Count("UpdateBmp(" + std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                                      std::to_string(c.right) + "," + std::to_string(c.bottom) + ")"),
                  1u);
        EXPECT_EQ(ProtocolErrors(), 0u);
    }
}

TEST_F(ScreenMovesTest, FillsWriteTheColourAtTheImagesDepth)
{
    struct Case {
        const char* name;
        int depth, left, right;
        uint32_t colour;
        Bytes row;  // the image's one row afterwards
    };
    // 32-bit images get four little-endian bytes, 24-bit images the colour's low three, 16- and
    // 15-bit images its low half, and 8-bit images its low byte. At 4 bits, colour 10 fills both
    // nibbles; left 3 and right 6 give (3 + 1) / 2 = 2 bytes from byte 3 / 2 = 1.
    const Case cases[] = {
        {"32 bits", 32, 1, 2, 0x11223344, Bytes(4, '\0') + "\x44\x33\x22\x11" + Bytes(8, '\0')},
        {"24 bits: 40 80 FF", 24, 0, 2, 0x00FF8040, Bytes("\x40\x80\xff\x40\x80\xff", 6) + Bytes(6, '\0')},
        {"16 bits", 16, 1, 3, 0xABCD1234, Bytes("\0\0\x34\x12\x34\x12\0\0", 8)},
        {"15 bits: 2 bytes a pixel", 15, 1, 3, 0x7FFF0123, Bytes("\0\0\x23\x01\x23\x01\0\0", 8)},
        {"8 bits", 8, 1, 3, 0x000000EE, Bytes("\0\xee\xee\0", 4)},
        {"4 bits: 0xAA over (w + 1) / 2 bytes from left / 2", 4, 3, 6, 10, Bytes("\0\xaa\xaa\0", 4)},
    };
    for (const Case& c : cases) {
        // Eight 4-bit pixels make the same four bytes as four 8-bit pixels.
        MakeImage(c.depth == 4 ? 8 : 4, 1, c.depth);
        Feed(Moves({FillEntry(c.left, 0, c.right, 1, c.colour)}));
        EXPECT_EQ(Image(), c.row) << c.name;
        EXPECT_EQ(ProtocolErrors(), 0u) << c.name;
    }
    // Several rows, 24 bits.
    MakeImage(3, 3, 24);
    // Rows of 9 bytes are stored 12 apart. Image rows 1 and 2 are memory rows 0 and 1, and image
    // row 0, at the end of memory, stays zero.
    Feed(Moves({FillEntry(1, 1, 3, 3, 0x00FF8040)}));
    const Bytes row = Bytes(3, '\0') + Bytes("\x40\x80\xff\x40\x80\xff", 6);
    EXPECT_EQ(Image(), row + Bytes(3, '\0') + row + Bytes(3, '\0') + Bytes(12, '\0'));
}

// A packet of moves may hold any number of entries, each over the whole image: none is
// applied once the session is being ended.
TEST_F(ScreenMovesTest, NoEntryIsAppliedOnceTheSessionEnds)
{
    MakeImage(4, 4, 32);
    // Killed first; the packet then goes straight to the handler. The handler must return 1, and
    // the 4 x 4 x 4 = 64-byte image must stay zero.
    task->Kill();
    const Bytes packet = Moves({FillEntry(0, 0, 4, 4, 0x55), FillEntry(0, 0, 4, 4, 0x66)});
    CChanRecvBuffer buffer;
    ASSERT_TRUE(buffer.newData(packet.data(), packet.size()));
    EXPECT_EQ(task->PacketHandlerMOVES(&buffer), 1);
    EXPECT_EQ(Image(), Bytes(64, '\0'));
}

TEST_F(ScreenMovesTest, SavesCopyIntoTheBackBufferOrOnlyWidenTheRepaint)
{
    // Made with true as the fourth argument; Back() is read below.
    MakeImage(8, 2, 8, true);
    Paint();
    canvas.record.Clear();
    // The save takes row 0's columns 2 to 4 before the fill overwrites them. With height 2 and
    // stride 8, image row 0 is memory bytes 10 to 12.
    Feed(Moves({Entry(kSave, 2, 0, 5, 1), FillEntry(2, 0, 5, 1, 0x77)}));
    Bytes painted(16, '\0');
    for (int i = 0; i < 16; ++i)
        painted[i] = static_cast<char>(i * 7 + i / 251);
    EXPECT_EQ(Back().substr(10, 3), painted.substr(10, 3)) << "memory row 1 is image row 0";
    EXPECT_EQ(Back().substr(0, 10), Bytes(10, '\0'));
    EXPECT_EQ(Image().substr(10, 3), Bytes(3, '\x77'));

    // Made with false: here the save copies nothing, and it only widens the repaint to the union
    // with the fill, which is (0,0,8,2).
    MakeImage(8, 2, 8, false);
    canvas.record.Clear();
    Feed(Moves({FillEntry(0, 0, 1, 1, 0x55), Entry(kSave, 4, 0, 8, 2)}));
    EXPECT_EQ(canvas.record.Count("UpdateBmp(0,0,8,2)"), 1u);
    EXPECT_EQ(Image(), Bytes(8, '\0') + "\x55" + Bytes(7, '\0'));
    EXPECT_EQ(ProtocolErrors(), 0u);

    // No entries: nothing changes, nothing is repainted.
    canvas.record.Clear();
    // Zero entries with empty data and a usize of 0.
    Feed(Moves(0, Bytes(), 0));
    EXPECT_EQ(canvas.record.Count("UpdateBmp"), 0u);
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ScreenMovesTest, CompressedEntriesDecodeToTheSameMoves)
{
    // The fill colours pixels 0 and 1, and the copy repeats them at pixels 2 and 3, so all four
    // pixels match. The 32-byte usize is the same for zlib (1) and for LZF (2).
    const Bytes data = FillEntry(0, 0, 2, 1, 0x01020304) + Entry(kCopy, 2, 0, 4, 1, 0, 0);
    const Bytes expected = Bytes("\x04\x03\x02\x01", 4) + Bytes("\x04\x03\x02\x01", 4) + Bytes("\x04\x03\x02\x01", 4) +
                           Bytes("\x04\x03\x02\x01", 4);
    MakeImage(4, 1, 32);
    Feed(Moves(2, Zlib(data), static_cast<DWORD>(data.size()), 1));
    EXPECT_EQ(Image(), expected);
    MakeImage(4, 1, 32);
    Feed(Moves(2, Lzf(data), static_cast<DWORD>(data.size()), 2));
    EXPECT_EQ(Image(), expected);
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ScreenMovesTest, AnEntryOutsideTheImageEndsTheSessionAfterTheEntriesBeforeIt)
{
    // The second entry's right of 1281 passes the 1280-pixel width. Image row 0 is memory row 3,
    // so the first entry's bytes sit at 3 * 1280.
    MakeImage(1280, 4, 8);
    canvas.record.Clear();
    Feed(Moves({FillEntry(0, 0, 2, 1, 0x66), FillEntry(1279, 0, 1281, 1, 0x66), FillEntry(4, 0, 6, 1, 0x66)}));
    EXPECT_EQ(ProtocolErrors(), 1u);
    EXPECT_EQ(Image().substr(3 * 1280, 8), Bytes("\x66\x66\0\0\0\0\0\0", 8)) << "the first entry stays done";
    EXPECT_EQ(canvas.record.Count("UpdateBmp(0,0,1281,1)"), 0u);
    // Only the entries applied before the bad one are repainted; the third entry is never applied,
    // so bytes 4 and 5 stay zero.
    EXPECT_EQ(canvas.record.Count("UpdateBmp(0,0,"), 1u) << "the entries done are repainted";
}

TEST_F(ScreenMovesTest, MalformedPacketsEndTheSessionWithoutChangingTheImage)
{
    struct Case {
        const char* name;
        Bytes packet;
    };
    const Bytes fill = FillEntry(0, 0, 2, 2, 0x55);
    // Its body is 8 bytes, short of the 16 that count, size, usize and compression take.
    Bytes shortPacket = PacketOf(kPacketMOVES, U32(1) + U32(0));
    // The copy case reads 4 pixels starting at x = 1, so it reaches pixel 5 of a 4-pixel row. The
    // cut fill stops at 12 of its 16 bytes.
    const Case cases[] = {
        {"shorter than its header", shortPacket},
        {"usize above count x 16", Moves(1, fill + fill, 32)},
        {"usize far above the packet cap", Moves(0x10000000, fill, 0xFFFFFFF0, 1)},
        {"compression 3", Moves(1, fill, 16, 3)},
        {"entries past the packet", Moves(1, fill.substr(0, 8), 16)},
        {"zlib that does not inflate", Moves(1, Bytes("\x78\x9c\xff\xff\xff\xff", 6), 16, 1)},
        {"zlib shorter than usize", Moves(2, Zlib(fill), 32, 1)},
        {"LZF back-reference before the start", Moves(1, Bytes("\x20\x05\x00", 3), 16, 2)},
        {"a copy whose source leaves the image", Moves({Entry(kCopy, 0, 0, 4, 2, 1, 0)})},
        {"a fill cut before its colour", Moves(1, fill.substr(0, 12), 12)},
        {"right before left", Moves({FillEntry(3, 0, 2, 1, 0)})},
    };
    for (const Case& c : cases) {
        MakeImage(4, 2, 8);
        controller.ClearLines();
        Feed(c.packet);
        EXPECT_EQ(ProtocolErrors(), 1u) << c.name;
        // Each case starts from a new 4 x 2 image at 8 bits; it must still be all zero afterwards.
        EXPECT_EQ(Image(), Bytes(8, '\0')) << c.name;
    }
}

}  // namespace
