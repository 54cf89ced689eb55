// The progressive channel: deltas applied while they arrive give the same screen as
// the same deltas in whole packets on RCTL; rows are shown as they finish, bottom row
// first; tokens wait for their last byte; other packets reach the dispatcher; and
// hostile streams end the session without large allocations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/screen_fixture.h"
#include "session/screen/screen_format.h"

namespace {

using namespace session_test;

// Random operations that fill each of `rows` rows of `rowBytes` exactly: every operation,
// unknown ones too, with counts that fit what is left of the row.
Bytes RandomOps(std::mt19937& random, uint64_t rowBytes, int rows)
{
    // Ops 5 and 6 take 2 and 3 bytes of the row per count; 7, 10, 12 and 13 take 4; the rest take
    // 1.
    static const unsigned char kOps[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13};
    Bytes ops;
    for (int row = 0; row < rows; ++row) {
        for (uint64_t left = rowBytes; left > 0;) {
            unsigned op = kOps[random() % sizeof kOps];
            // For example, op 7 with n = 10 covers 40 bytes of the row.
            unsigned unit = op == 5 ? 2 : op == 6 ? 3 : (op == 7 || op == 10 || op == 12 || op == 13) ? 4 : 1;
            // If not even one unit of the op fits, or once in eight, fall back to op 3 (n literal
            // bytes) or op 4 (one byte repeated) when more than 255 bytes are left. Both have unit
            // 1, so any remainder can be covered: with 3 bytes left and op 7 drawn, 3 / 4 is 0 and
            // op 3 is used.
            if (left / unit == 0 || random() % 8 == 0) {
                op = left <= 255 ? 3 : 4;
                unit = 1;
            }
            // The count is a single byte, so no op covers more than 255 units.
            const uint64_t most = std::min<uint64_t>(255, left / unit);
            // Once in three, a unit-1 op finishes a short row in one go; otherwise the count is
            // anything from 1 to most.
            const unsigned n = static_cast<unsigned>(left <= 255 && unit == 1 && random() % 3 == 0 ? most
                                                                                                  : 1 + random() % most);
            ops += static_cast<char>(op);
            ops += static_cast<char>(n);
            // Ops 3 and 13 carry operands for each count (n and 4n bytes), ops 4 to 7 a single
            // pixel of their unit, and the others none.
            const size_t operands = op == 3 ? n : op == 4 ? 1 : op == 5 ? 2 : op == 6 ? 3 : op == 7 ? 4 : op == 13 ? 4 * n : 0;
            for (size_t i = 0; i < operands; ++i)
                ops += static_cast<char>(random());
            // Because n * unit never exceeds left, left reaches exactly 0 and each row's ops cover
            // it exactly.
            left -= static_cast<uint64_t>(n) * unit;
        }
    }
    return ops;
}

class ProgressiveChannelTest : public ScreenTaskTest {
protected:
    // The bytes on PROG, in frames of at most `frame` bytes.
    void FeedProg(const Bytes& bytes, size_t frame = 5840)
    {
        // The last frame holds whatever is left and may be shorter than frame.
        for (size_t at = 0; at < bytes.size(); at += frame) {
            Bytes piece = bytes.substr(at, frame);
            task->ReceivedData(kVChannelTagPROG, piece.data(), static_cast<DWORD>(piece.size()));
        }
    }
    // The bytes on PROG cut at random points.
    void FeedProgRandomly(const Bytes& bytes, std::mt19937& random)
    {
        for (size_t at = 0; at < bytes.size();) {
            // Pieces are 1 to 300 bytes three times in four and up to 9000 bytes otherwise, never
            // past the end of the stream.
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % (random() % 4 ? 300 : 9000));
            Bytes piece = bytes.substr(at, n);
            task->ReceivedData(kVChannelTagPROG, piece.data(), static_cast<DWORD>(piece.size()));
            at += n;
        }
    }
};

TEST_F(ProgressiveChannelTest, DeltasGiveTheSameScreenAsWholePacketsOnRctl)
{
    std::mt19937 random(35);
    for (int depth : {32, 24, 16, 15, 8, 4}) {
        for (bool back : {false, true}) {
            // Compression 0 is raw, 1 zlib and 2 LZF, as the payload choice below shows.
            for (DWORD compression : {0u, 1u, 2u}) {
                const int width = 64, height = 24;
                Bytes stream;
                for (int i = 0; i < 6; ++i) {
                    const int x = static_cast<int>(random() % width), y = static_cast<int>(random() % height);
                    // w may be 0, which gives a row of no bytes; h is at least 1 and never passes
                    // the bottom.
                    const int w = static_cast<int>(random() % (width - x + 1)), h = 1 + static_cast<int>(random() % (height - y));
                    const Bytes ops = RandomOps(random, RectRowBytes(depth, w), h);
                    const Bytes payload = compression == 1 ? Zlib(ops) : compression == 2 ? Lzf(ops) : ops;
                    // The uncompressed length is passed separately so that it matches the ops
                    // whatever the payload's compression.
                    stream += Delta(x, y, w, h, compression, payload, static_cast<DWORD>(ops.size()));
                }
                const std::string name = std::to_string(depth) + " bits, back buffer " + std::to_string(back) +
                                         ", compression " + std::to_string(compression);
                MakeImage(width, height, depth, back);
                Feed(stream);
                const Bytes image = Image(), backBytes = Back();
                ASSERT_EQ(ProtocolErrors(), 0u) << name;
                // An all-zero image would mean the deltas wrote nothing, and the comparison below
                // would prove nothing.
                ASSERT_NE(image, Bytes(image.size(), '\0')) << name;

                // A fresh image of the same format, so the PROG pass starts from the same state as
                // the RCTL pass.
                MakeImage(width, height, depth, back);
                FeedProgRandomly(stream, random);
                EXPECT_EQ(ProtocolErrors(), 0u) << name;
                EXPECT_EQ(Image(), image) << name;
                EXPECT_EQ(Back(), backBytes) << name;
            }
        }
    }
}

TEST_F(ProgressiveChannelTest, RowsAreShownAsTheyFinishFromTheBottomUp)
{
    MakeImage(10, 10, 8);
    // Each row is op 4 with count 4, filling the rectangle's 4 pixels with 1, 2 and then 3.
    const Bytes packet = RawDelta(2, 3, 4, 3, Bytes("\x04\x04\x01\x04\x04\x02\x04\x04\x03", 9));
    canvas.record.Clear();
    // The 40-byte header plus the first row's 3 op bytes, so each of the three feeds completes one
    // row and asks for one repaint.
    FeedProg(packet.substr(0, 40 + 3));
    FeedProg(packet.substr(43, 3));
    FeedProg(packet.substr(46, 3));
    EXPECT_EQ(canvas.record.Lines(),
              (std::vector<std::string>{"UpdateBmp(2,5,6,6)", "UpdateBmp(2,4,6,5)", "UpdateBmp(2,3,6,4)"}));
    // Memory rows 4 to 6 hold image rows 5 to 3.
    EXPECT_EQ(Image().substr(4 * 12 + 2, 4), Bytes(4, '\x01'));
    // Rows of ten one-byte pixels lie 12 bytes apart, and memory row 6 holds image row 3, the last
    // row written.
    EXPECT_EQ(Image().substr(6 * 12 + 2, 4), Bytes(4, '\x03'));
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ProgressiveChannelTest, ATokenIsWrittenOnceItsLastByteArrives)
{
    for (bool back : {false, true}) {
        MakeImage(32, 1, 8, back);
        const Bytes literal(32, 'L');
        const Bytes packet = RawDelta(0, 0, 32, 1, Bytes("\x03\x20", 2) + literal);
        // A frame that ends after 5 header bytes: the next one completes the type.
        FeedProg(packet.substr(0, 5));
        // The rest of the header and 33 of the token's 34 bytes (op, count and 32 literals), so
        // nothing may be written yet.
        FeedProg(packet.substr(5, 40 - 5 + 33));
        EXPECT_EQ(Image(), Bytes(32, '\0')) << "33 bytes of the token";
        FeedProg(packet.substr(40 + 33));
        EXPECT_EQ(Image(), literal) << "its 34th byte";
        EXPECT_EQ(ProtocolErrors(), 0u);
    }
}

TEST_F(ProgressiveChannelTest, OtherPacketsReachTheDispatcherAsOnRctl)
{
    MakeTask(4);
    const Bytes init = LzfInit(ScreenHeader(20, 10, 32), 1);
    const Bytes info = PacketOf(kPacketDEPTHAUTO_ON, Bytes());
    // The init packet is cut after 5 bytes, inside its header.
    FeedProg(init.substr(0, 5) + "");
    // Frames of 7 bytes split the init, the info packet and the delta at points that do not line
    // up with their boundaries.
    FeedProg(init.substr(5) + info + RawDelta(0, 9, 1, 1, Bytes("\x03\x04" "abcd", 6)), 7);
    ASSERT_NE(Screen().bits, nullptr);
    EXPECT_EQ(Screen().width, 20);
    EXPECT_EQ(Image().substr(0, 4), "abcd");
    EXPECT_EQ(ProtocolErrors(), 0u);

    // A delta before any screen image is read and dropped.
    MakeTask(4);
    // The delta comes first and must be skipped whole, or the init after it would be misread.
    FeedProg(RawDelta(0, 0, 1, 1, Bytes("\x03\x04" "abcd", 6)) + init);
    EXPECT_EQ(Image(), Bytes(20 * 10 * 4, '\0'));
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ProgressiveChannelTest, HostileStreamsEndTheSessionWithoutGrowingMemory)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Op 7 with count 10 fills 10 pixels of 4 bytes, exactly one 40-byte row of the 100-pixel-wide
    // image's rectangle.
    const Bytes fill = Bytes("\x07\x0a\x01\x02\x03\x00", 6);
    Bytes csizePast = RawDelta(0, 0, 10, 1, fill);
    // The payload length at offset 8 becomes 7, one byte more than the packet carries.
    csizePast.replace(8, 4, U32(7));
    const Case cases[] = {
        {"an LZF reference before the history", Delta(0, 0, 10, 1, 2, Bytes("\x20\x05\x00", 3), 6)},
        {"a corrupt zlib payload", Delta(0, 0, 10, 1, 1, Bytes("\x78\x9c\x07\x00", 4), 6)},
        {"compression 3", Delta(0, 0, 10, 1, 3, fill, 6)},
        {"a packet length below 8", U32(999) + U32(4) + U32(0)},
        {"a packet length above the cap", U32(999) + U32(kMaxPacketBytes + 1) + Bytes(100, 'x')},
        {"a delta length above the cap", U32(104) + U32(0xFFFFFFF0) + Bytes(100, 'x')},
        {"csize past the packet", csizePast},
        {"x + width overflows", RawDelta(0x7FFFFFF0, 0, 0x20, 1, fill)},
        {"negative width", RawDelta(0, 0, -1, 1, fill)},
        {"one pixel past the right edge", RawDelta(91, 0, 10, 1, fill)},
        {"a row charged 44 of 40 bytes", RawDelta(0, 0, 10, 1, Bytes("\x07\x0b\x01\x02\x03\x00", 6))},
        {"a bad packet after a good one", PacketOf(kPacketDEPTHAUTO_ON, Bytes()) + U32(999) + U32(3)},
    };
    // Peak RSS is read around all the cases; under 20 MiB of growth shows that no announced length
    // was allocated.
    const long before = PeakRssKiB();
    for (const Case& c : cases) {
        MakeImage(100, 50, 32);
        controller.ClearLines();
        FeedProg(c.bytes);
        EXPECT_EQ(ProtocolErrors(), 1u) << c.name;
        // 100 x 50 pixels of 4 bytes: a case that wrote anything before failing is caught.
        EXPECT_EQ(Image(), Bytes(20000, '\0')) << c.name;
    }
    const long after = PeakRssKiB();
    EXPECT_LT(after - before, 20 * 1024) << "peak RSS grew by " << after - before << " KiB";
}

TEST_F(ProgressiveChannelTest, PayloadAfterTheLastRowIsDropped)
{
    // 100 MB behind the rows of two deltas (each packet stays under the packet cap).
    MakeImage(10, 1, 8);
    // 50 MiB behind each of the two deltas, 100 MiB in all.
    const uint64_t extra = 50ull * 1024 * 1024;
    Bytes frame(64 * 1024, '\x07');
    long before = 0;
    for (char value : {'\x33', '\x44'}) {
        const Bytes ops = Bytes("\x04\x0a", 2) + value;
        Bytes header = RawDelta(0, 0, 10, 1, ops);
        // Both the packet length at offset 4 and the payload length at offset 8 grow by extra, so
        // the frames of 0x07 that follow belong to the delta after its one row is complete.
        header.replace(4, 4, U32(static_cast<DWORD>(header.size() + extra)));
        header.replace(8, 4, U32(static_cast<DWORD>(ops.size() + extra)));
        FeedProg(header);
        EXPECT_EQ(Image().substr(0, 10), Bytes(10, value));
        // Measured after the first header, so any growth over the dropped bytes counts against the
        // limit.
        if (value == '\x33')
            before = PeakRssKiB();
        for (uint64_t sent = 0; sent < extra; sent += frame.size())
            task->ReceivedData(kVChannelTagPROG, frame.data(), static_cast<DWORD>(frame.size()));
    }
    const long after = PeakRssKiB();
    EXPECT_LT(after - before, 4 * 1024) << "peak RSS grew by " << after - before << " KiB";
    // The next packet is read where the last delta ends.
    FeedProg(RawDelta(0, 0, 10, 1, Bytes("\x04\x0a\x55", 3)));
    EXPECT_EQ(Image().substr(0, 10), Bytes(10, '\x55'));
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ProgressiveChannelTest, AScreenInitDuringADeltaAbortsIt)
{
    // Each row is op 7 with count 64 times 4 bytes, which covers a 64-pixel row of 256 bytes.
    MakeImage(64, 24, 32, true);
    Bytes ops;
    for (int row = 0; row < 24; ++row)
        ops += Bytes("\x07\x40\x01\x02\x03\x04", 6);
    const Bytes delta = RawDelta(0, 0, 64, 24, ops);
    // The header and the ops of the first 10 rows, so the delta is still open.
    FeedProg(delta.substr(0, 40 + 6 * 10));
    EXPECT_NE(Image(), Bytes(64 * 24 * 4, '\0'));
    // The new screen image arrives on RCTL while the delta is still open on PROG.
    Feed(LzfInit(ScreenHeader(16, 8, 32), 1));
    FeedProg(delta.substr(40 + 6 * 10));
    EXPECT_EQ(Image(), Bytes(16 * 8 * 4, '\0')) << "the rest of the delta was dropped";
    // Row 7 is the bottom row of the 8-row image, so "abcd" is stored at its first bytes.
    FeedProg(RawDelta(0, 7, 1, 1, Bytes("\x03\x04" "abcd", 6)));
    EXPECT_EQ(Image().substr(0, 4), "abcd") << "the next delta takes the new image";
    EXPECT_EQ(ProtocolErrors(), 0u);
}

}  // namespace
