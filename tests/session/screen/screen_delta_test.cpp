// Screen deltas: the operation stream on a screen image, the back buffer, the checks of
// a delta that is still arriving, and hostile packets, each fed as RCTL frames to a task
// with a screen renderer on a recording canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/screen_fixture.h"
#include "session/screen/delta_ops.h"

namespace {

using namespace session_test;

// zlib of the stream, flushed after `flushAt` bytes so that a prefix of the output
// inflates to exactly those bytes; *prefix is that prefix's length.
Bytes ZlibFlushedAt(const Bytes& data, size_t flushAt, size_t* prefix)
{
    // Zero-initialising the stream leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocator.
    z_stream z{};
    deflateInit(&z, 6);
    Bytes out(compressBound(data.size()) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // Only the first flushAt bytes are offered; Z_SYNC_FLUSH writes out everything they produced
    // and aligns to a byte, so the first total_out bytes inflate to exactly that prefix.
    z.avail_in = static_cast<uInt>(flushAt);
    deflate(&z, Z_SYNC_FLUSH);
    *prefix = z.total_out;
    // The first call advanced next_in past the flushed bytes and left next_out and avail_out where
    // it stopped, so only the remainder is offered and Z_FINISH ends the stream.
    z.avail_in = static_cast<uInt>(data.size() - flushAt);
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

using ScreenDeltaTest = ScreenTaskTest;

TEST_F(ScreenDeltaTest, OperationsRewriteTheRectangleFromItsBottomRowUp)
{
    // 100 x 50 x 32: the 10 x 2 rectangle at (0, 0) starts at memory row 48, byte 19200.
    MakeImage(100, 50, 32);
    const Bytes literal = Bytes("\x0d\x0a", 2) + Bytes(40, 'L');
    // The first row's op repeats the pixel 01 02 03 00 ten times; the second row's op is followed
    // by forty 'L' bytes.
    Feed(RawDelta(0, 0, 10, 2, Bytes("\x07\x0a\x01\x02\x03\x00", 6) + literal));
    const Bytes image = Image();
    Bytes pixels;
    for (int i = 0; i < 10; ++i)
        pixels += Bytes("\x01\x02\x03\x00", 4);
    // Rows are stored bottom up with a 400-byte stride, so memory row 48 starts at 48 x 400 =
    // 19200 and row 49 at 19600.
    EXPECT_EQ(image.substr(19200, 40), pixels) << "memory row 48 (image row 1)";
    EXPECT_EQ(image.substr(19600, 40), Bytes(40, 'L')) << "memory row 49 (image row 0)";
    // Nothing after row 49's 40 bytes changed, and nothing before row 48.
    EXPECT_EQ(image.find_first_not_of('\0', 19640), std::string::npos);
    EXPECT_EQ(image.substr(0, 19200).find_first_not_of('\0'), std::string::npos);
    // The rectangle is repainted once, with its own coordinates.
    EXPECT_EQ(canvas.record.Count("UpdateBmp(0,0,10,2)"), 1u);

    // 8 bits, a 40-byte row: {1, 30}{4, 10, 0x55} skips 30 bytes and writes ten 0x55.
    MakeImage(40, 1, 8);
    Feed(RawDelta(0, 0, 40, 1, Bytes("\x01\x1e\x04\x0a\x55", 5)));
    // The 30 skipped bytes stay zero and the ten written bytes follow them.
    EXPECT_EQ(Image(), Bytes(30, '\0') + Bytes(10, '\x55'));
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ScreenDeltaTest, TheFrameMarkerTellsTheCanvasOnceTheFramesChangesAreInThePicture)
{
    MakeImage(16, 4, 32);
    Feed(RawDelta(0, 0, 2, 1, Bytes("\x07\x02\x01\x02\x03\x00", 6)));
    EXPECT_EQ(canvas.record.Count("UpdateBmp(0,0,2,1)"), 1u);
    // Applying the delta repaints but counts no host frame; only the ACK packet that follows does.
    EXPECT_EQ(canvas.hostFrames.load(), 0);
    Feed(PacketOf(kPacketACK, Bytes()));
    EXPECT_EQ(canvas.hostFrames.load(), 1);
}

TEST_F(ScreenDeltaTest, EveryOperationOnEveryDepthRunsAgainstItsRowBytes)
{
    struct Case {
        const char* name;
        int depth, x, width;
        Bytes ops;
        Bytes row;  // the image's one row afterwards (stride bytes)
    };
    // Byte offsets scale with depth: at 4 bits pixel 1 sits in byte 0 and pixels 1 to 3 cover
    // bytes 0 and 1; at 15 and 16 bits pixel 1 starts at byte 2; a 4-pixel row is padded to 4
    // bytes at 4 and 8 bits and is 8, 12 and 16 bytes at 16, 24 and 32 bits.
    const Case cases[] = {
        {"4 bits: x 1 is byte 0, width 3 is 2 bytes", 4, 1, 3, Bytes("\x03\x02\xab\xcd", 4),
         Bytes("\xab\xcd\0\0", 4)},
        {"4 bits: x 2 is byte 1, width 1 is 1 byte", 4, 2, 1, Bytes("\x04\x01\xef", 3), Bytes("\0\xef\0\0", 4)},
        {"16 bits: {5, 2, pixel}", 16, 1, 2, Bytes("\x05\x02\x34\x12", 4), Bytes("\0\0\x34\x12\x34\x12\0\0", 8)},
        {"15 bits: 2 bytes a pixel", 15, 1, 2, Bytes("\x05\x02\x34\x12", 4), Bytes("\0\0\x34\x12\x34\x12\0\0", 8)},
        {"24 bits: {6, 1}{1, 3}", 24, 0, 2, Bytes("\x06\x01\x01\x02\x03\x01\x03", 7), Bytes("\x01\x02\x03", 3) + Bytes(9, '\0')},
        {"32 bits: {10, 1}{13, 1}", 32, 0, 2, Bytes("\x0a\x01\x0d\x01wxyz", 8), Bytes(4, '\0') + "wxyz" + Bytes(8, '\0')},
        {"unknown operations charge but do not move", 8, 0, 4, Bytes("\x09\x02\x03\x02\x61\x62", 6),
         Bytes("ab\0\0", 4)},
        {"a stream cut inside a literal writes what is there", 8, 0, 4, Bytes("\x03\x04\x61\x62", 4),
         Bytes("ab\0\0", 4)},
    };
    for (const Case& c : cases) {
        MakeImage(4, 1, c.depth);
        // Each case builds a fresh one-row image and compares its whole stride, so bytes outside
        // the rectangle must stay zero.
        Feed(RawDelta(c.x, 0, c.width, 1, c.ops));
        EXPECT_EQ(Image(), c.row) << c.name;
        EXPECT_EQ(ProtocolErrors(), 0u) << c.name;
    }
}

TEST_F(ScreenDeltaTest, TheBackBufferSwapsThePreviousBytesBack)
{
    MakeImage(4, 1, 8, true);
    Feed(RawDelta(1, 0, 2, 1, Bytes("\x03\x02pq", 4)));
    Feed(RawDelta(1, 0, 2, 1, Bytes("\x03\x02" "ab", 4)));
    // After the second delta the image holds ab and the back buffer the pq it replaced.
    EXPECT_EQ(Image(), Bytes("\0ab\0", 4));
    EXPECT_EQ(Back(), Bytes("\0pq\0", 4));
    // With the back buffer on, {2, 2} swaps those bytes: the image gets pq back and the back
    // buffer takes ab.
    Feed(RawDelta(1, 0, 2, 1, Bytes("\x02\x02", 2)));
    EXPECT_EQ(Image(), Bytes("\0pq\0", 4));
    EXPECT_EQ(Back(), Bytes("\0ab\0", 4));

    // Without the setting, 2 and 12 only move.
    MakeImage(4, 1, 8, false);
    Feed(RawDelta(0, 0, 4, 1, Bytes("\x03\x04pqrs", 6)));
    // Here {2, 2} only skips the first two bytes, so the third and fourth become xy and pq stays.
    Feed(RawDelta(0, 0, 4, 1, Bytes("\x02\x02\x03\x02xy", 6)));
    EXPECT_EQ(Image(), "pqxy");
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ScreenDeltaTest, MalformedAndHostileDeltasEndTheSessionWithoutGrowingMemory)
{
    struct Case {
        const char* name;
        Bytes packet;
    };
    const Bytes fill = Bytes("\x07\x0a\x01\x02\x03\x00", 6);
    // Offset 12 of the packet is usize and offset 8 csize, the first fields after the 8-byte
    // packet header.
    Bytes usizeHuge = RawDelta(0, 0, 10, 1, fill);
    usizeHuge.replace(12, 4, U32(0xFFFFFFFF));
    Bytes zlibUsizeHuge = Delta(0, 0, 10, 1, 1, Zlib(fill), 0xFFFFFFFF);
    Bytes csizePast = RawDelta(0, 0, 10, 1, fill);
    // A csize of 7 is one byte more than the 6-byte payload that follows.
    csizePast.replace(8, 4, U32(7));
    // Each case breaks one bound: eleven 4-byte pixels charge 44 bytes to a 40-byte row, 91 + 10
    // passes width 100, row 50 is past a 50-row image, and 0x7FFFFFF0 + 0x20 overflows a 32-bit
    // int.
    const Case cases[] = {
        {"a row charged 44 of 40 bytes", RawDelta(0, 0, 10, 1, Bytes("\x07\x0b\x01\x02\x03\x00", 6))},
        {"one pixel past the right edge", RawDelta(91, 0, 10, 1, fill)},
        {"one row past the bottom", RawDelta(0, 50, 10, 1, fill)},
        {"x + width overflows", RawDelta(0x7FFFFFF0, 0, 0x20, 1, fill)},
        {"negative width", RawDelta(0, 0, -1, 1, fill)},
        {"negative height", RawDelta(0, 0, 10, -2, fill)},
        {"negative x", RawDelta(-1, 0, 10, 1, fill)},
        {"usize 0xFFFFFFFF", usizeHuge},
        {"usize 0xFFFFFFFF (zlib)", zlibUsizeHuge},
        {"csize past the packet", csizePast},
        {"compression 3", Delta(0, 0, 10, 1, 3, fill, 6)},
    };
    // Peak RSS brackets all the cases, so a huge usize that were allocated would show as more than
    // 100 MiB of growth.
    const long before = PeakRssKiB();
    for (const Case& c : cases) {
        MakeImage(100, 50, 32);
        // Clearing the lines lets each case be held to exactly one protocol error of its own.
        controller.ClearLines();
        Feed(c.packet);
        EXPECT_EQ(ProtocolErrors(), 1u) << c.name;
        // 100 x 50 x 4 = 20000 bytes, none of them written.
        EXPECT_EQ(Image(), Bytes(20000, '\0')) << c.name;
    }
    const long after = PeakRssKiB();
    EXPECT_LT(after - before, 100 * 1024) << "peak RSS grew by " << after - before << " KiB";
}

TEST_F(ScreenDeltaTest, AZlibDeltaIsCheckedWhileItArrivesOnceAKibibyteDecodes)
{
    // At 8 bits the image is 100 x 50 = 5000 bytes.
    MakeImage(100, 50, 8);
    // Ten good rows {3, 100, ...}, then a row charged 120 of 100 bytes.
    Bytes ops;
    // Each good row is 102 op bytes, so the ten come to 1020, past the 900-byte flush point.
    for (int row = 0; row < 10; ++row)
        ops += Bytes("\x03\x64", 2) + Bytes(100, static_cast<char>('a' + row));
    ops += Bytes("\x07\x1e\x01\x02\x03\x04", 6) + Bytes(2000, '\x01');
    size_t prefix = 0;
    // The first prefix bytes of the payload inflate to exactly the first 900 op bytes.
    const Bytes payload = ZlibFlushedAt(ops, 900, &prefix);
    const Bytes packet = Delta(0, 0, 100, 50, 1, payload, static_cast<DWORD>(ops.size()));
    // 8 bytes of packet header and 40 of delta fields come before the payload.
    const size_t header = 8 + 40;

    Feed(packet.substr(0, header + prefix));  // the first look only starts the clock
    ScreenTestAccess::AgePartialCheck(*task);
    Feed(packet.substr(header + prefix, 1));  // 900 bytes and a little: not looked at yet
    EXPECT_EQ(ProtocolErrors(), 0u);
    EXPECT_EQ(canvas.record.Count("UpdateBmp"), 1u) << "the init's repaint only";
    // Aging again lets the next feed look at what has decoded by then.
    ScreenTestAccess::AgePartialCheck(*task);
    Feed(packet.substr(header + prefix + 1, packet.size() - header - prefix - 2));  // all but the last byte
    EXPECT_EQ(ProtocolErrors(), 1u) << "the malformed row is found before the packet is whole";
    EXPECT_EQ(Image(), Bytes(5000, '\0')) << "a partial look writes nothing";
}

TEST_F(ScreenDeltaTest, APartialDeltaRepaintsWithTheOldPixelsAndWritesOnlyWhenWhole)
{
    // Fifty rows of {3, 100, ...} at 102 bytes each, their letters cycling from A to Z.
    MakeImage(100, 50, 8);
    Bytes ops;
    for (int row = 0; row < 50; ++row)
        ops += Bytes("\x03\x64", 2) + Bytes(100, static_cast<char>('A' + row % 26));
    const Bytes packet = RawDelta(0, 0, 100, 50, ops);
    Feed(packet.substr(0, 2000));
    // Aging the check lets the next feed parse the rows that have arrived.
    ScreenTestAccess::AgePartialCheck(*task);
    canvas.record.Clear();
    Feed(packet.substr(2000, 1000));
    EXPECT_EQ(canvas.record.Count("UpdateBmp(0,0,100,50)"), 1u) << "rows parse: the rectangle is repainted";
    EXPECT_EQ(Image(), Bytes(5000, '\0'));
    Feed(packet.substr(3000));
    // Memory row 49 at 49 x 100 = 4900 holds the stream's last row, 'A' + 49 % 26 = 'X'.
    EXPECT_EQ(Image().substr(0, 100), Bytes(100, 'A')) << "memory row 0 (the bottom row) is the stream's first";
    EXPECT_EQ(Image().substr(4900, 100), Bytes(100, 'X'));
    EXPECT_EQ(ProtocolErrors(), 0u);

    // An LZF payload that is cut does not decompress: a bad one is found only whole.
    MakeImage(100, 50, 8);
    Bytes bad = ops;
    // Byte 510 = 5 x 102 starts the sixth row's op header, which is replaced so that row is
    // malformed.
    bad.replace(5 * 102, 2, "\x07\x64");
    const Bytes lzf = Delta(0, 0, 100, 50, 2, Lzf(bad), static_cast<DWORD>(bad.size()));
    // A cut LZF block decodes to nothing, so no partial look can reach the bad row before the last
    // byte arrives.
    Feed(lzf.substr(0, lzf.size() / 2));
    ScreenTestAccess::AgePartialCheck(*task);
    Feed(lzf.substr(lzf.size() / 2, lzf.size() - lzf.size() / 2 - 1));
    EXPECT_EQ(ProtocolErrors(), 0u);
    Feed(lzf.substr(lzf.size() - 1));
    EXPECT_EQ(ProtocolErrors(), 1u);
}

TEST(DeltaOpsTest, APassResumesAtTheRowWhereTheLastOneStopped)
{
    // Four rows of 4 bytes in an 8-byte stride, so bytes 4 to 7 of each row are padding.
    std::vector<unsigned char> image(8 * 4, 0);
    DeltaTarget target;
    target.image = image.data();
    target.imageBytes = image.size();
    target.start = 0;
    target.stride = 8;
    target.rowBytes = 4;
    target.rows = 4;
    // Each 3-byte op fills one row with four equal bytes, 1 to 4.
    const Bytes ops = Bytes("\x04\x04\x01", 3) + Bytes("\x04\x04\x02", 3) + Bytes("\x04\x04\x03", 3) +
                      Bytes("\x04\x04\x04", 3);
    auto* stream = reinterpret_cast<const unsigned char*>(ops.data());
    DeltaCursor cursor;
    // With 5 bytes one whole op fits; the cursor stops after it at input 3 and at position 8, the
    // next row's start.
    EXPECT_EQ(RunDeltaOps(stream, 5, target, DeltaPass::Check, cursor), 1);
    EXPECT_EQ(cursor.input, 3u);
    EXPECT_EQ(cursor.position, 8);
    // The pass resumes from the cursor; 10 bytes hold three whole ops and the result counts all
    // rows done, not only the new ones.
    EXPECT_EQ(RunDeltaOps(stream, 10, target, DeltaPass::Check, cursor), 3);
    EXPECT_EQ(RunDeltaOps(stream, ops.size(), target, DeltaPass::Check, cursor), 4);
    EXPECT_EQ(image, std::vector<unsigned char>(32, 0)) << "checking writes nothing";
    DeltaCursor fresh;
    // The write pass needs a fresh cursor, since the checking cursor already stands at the end.
    EXPECT_EQ(RunDeltaOps(stream, ops.size(), target, DeltaPass::Write, fresh), 4);
    EXPECT_EQ(image[0], 1);
    // The fourth row starts at 24, so its last byte is 27; byte 4 is padding after the first row.
    EXPECT_EQ(image[24 + 3], 4);
    EXPECT_EQ(image[4], 0);

    // A start of 32 equals imageBytes, so every row lies past the image.
    target.start = 32;
    DeltaCursor outside;
    EXPECT_EQ(RunDeltaOps(stream, ops.size(), target, DeltaPass::Check, outside), kDeltaMalformed);
}

}  // namespace
