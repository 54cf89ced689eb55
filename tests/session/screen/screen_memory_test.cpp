// What a hostile host's packets can make the session hold. A screen init's pixels go from
// the stream straight into the screen image (no decode buffer, and an unchanged format
// keeps its image without a copy); a delta or a moves packet takes no more than its bytes
// can decode to, whatever size it announces; a channel's receive buffer gives back what
// a 64 MiB packet took once it is handled. Counted exactly with the sanitizer allocator's
// own figures (HeapMeter): what the session holds, not what a sanitizer keeps resident
// after a free. The small bound everywhere: 2 MiB.
#include <gtest/gtest.h>

#include "../support/heap_meter.h"
#include "../support/screen_fixture.h"

namespace session_test {
namespace {

constexpr int64_t kSmall = 2 * kMiB;
constexpr int kWidth = 2048;
constexpr int kHeight = 1024;
constexpr int64_t kImage = int64_t{kWidth} * kHeight * 4;    // the 32-bit screen image
constexpr int64_t kDisplay = int64_t{kWidth} * kHeight * 4;  // the display bitmap (X server layout) at 100 %

class ScreenMemoryTest : public ScreenTaskTest {
protected:
    void SetUp() override
    {
        ScreenTaskTest::SetUp();
        if (!HeapMeter::Available())
            GTEST_SKIP() << "needs a sanitizer allocator to count the heap";
        MakeTask(3);
    }
    // The bytes fed, and the peak of what the heap held meanwhile above what it held
    // before (the packet itself is made beforehand).
    int64_t PeakWhileFed(const Bytes& bytes)
    {
        HeapMeter::Reset();
        Feed(bytes);
        return HeapMeter::Peak();
    }
};

TEST_F(ScreenMemoryTest, AScreenInitHoldsItsImageOnly)
{
    const Bytes init = ZlibInit(ScreenHeader(kWidth, kHeight, 32) + Bytes(kImage, '\x11'));
    EXPECT_LE(PeakWhileFed(init), kImage + kDisplay + kSmall);
    ASSERT_NE(Screen().bits, nullptr);
    EXPECT_EQ(Image(), Bytes(kImage, '\x11'));
    // The same format again keeps the picture, with nothing more.
    const Bytes again = ZlibInit(ScreenHeader(kWidth, kHeight, 32) + Bytes(kImage, '\x22'));
    EXPECT_LE(PeakWhileFed(again), kSmall);
    EXPECT_EQ(Image(), Bytes(kImage, '\x11'));
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ScreenMemoryTest, AnnouncedSizesTakeNoMoreThanThePayloadDecodesTo)
{
    Feed(ZlibInit(ScreenHeader(kWidth, kHeight, 32) + Bytes(kImage, '\0')));
    ASSERT_NE(Screen().bits, nullptr);
    // The most a full-screen delta may announce: three times the rectangle and 64 KiB.
    const DWORD announced = static_cast<DWORD>(3 * kImage + 64 * 1024);
    // Tokens {1, 1} (skip a byte): a few rows of a stream that ends far short of the size.
    const Bytes skips = Bytes(100000, '\x01');
    EXPECT_LE(PeakWhileFed(Delta(0, 0, kWidth, kHeight, 1, Zlib(skips), announced)), kSmall);
    EXPECT_LE(PeakWhileFed(Delta(0, 0, kWidth, kHeight, 2, Lzf(skips), announced)), kSmall);
    EXPECT_EQ(ProtocolErrors(), 0u);
    EXPECT_TRUE(task->IsSessionOk());
    // Moves that announce 64 MiB of entries in a few compressed bytes end the session.
    const Bytes entries = Zlib(Bytes(1000, '\0'));
    const DWORD many = 4 * 1024 * 1024;
    EXPECT_LE(PeakWhileFed(PacketOf(kPacketMOVES, U32(many) + U32(static_cast<DWORD>(entries.size())) +
                                                      U32(16 * many) + U32(1) + entries)),
              kSmall);
    EXPECT_EQ(ProtocolErrors(), 1u);
}

// Literal runs over every byte of `rows` full rows: a stream a little longer than the rows.
Bytes LiteralRows(int rows, char value)
{
    const Bytes run = Bytes(1, '\x03') + Bytes(1, '\xff') + Bytes(255, value);
    const Bytes tail = Bytes(1, '\x03') + Bytes(1, '\x20') + Bytes(32, value);
    Bytes row;
    for (int i = 0; i < 32; ++i)
        row += run;
    row += tail;
    Bytes ops;
    for (int i = 0; i < rows; ++i)
        ops += row;
    return ops;
}

TEST_F(ScreenMemoryTest, ADeltasStreamBufferIsKeptNoLargerThanTheImage)
{
    Feed(ZlibInit(ScreenHeader(kWidth, kHeight, 32) + Bytes(kImage, '\0')));
    ASSERT_NE(Screen().bits, nullptr);
    const Bytes half = LiteralRows(kHeight / 2, '\x5a');
    const Bytes halfDelta = Delta(0, 0, kWidth, kHeight / 2, 1, Zlib(half), static_cast<DWORD>(half.size()));
    Feed(halfDelta);
    EXPECT_EQ(static_cast<unsigned char>(Image().back()), 0x5a);
    // The same packet again decodes into the buffer the first one left.
    EXPECT_LE(PeakWhileFed(halfDelta), kSmall);
    // A stream longer than the image gives its buffer back, and the one kept before.
    const Bytes whole = LiteralRows(kHeight, '\x6b');
    ASSERT_GT(static_cast<int64_t>(whole.size()), kImage);
    HeapMeter::Reset();
    Feed(Delta(0, 0, kWidth, kHeight, 1, Zlib(whole), static_cast<DWORD>(whole.size())));
    EXPECT_EQ(static_cast<unsigned char>(Image().back()), 0x6b);
    EXPECT_LE(HeapMeter::Held(), kSmall - static_cast<int64_t>(half.size()));
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ScreenMemoryTest, TheReceiveBufferGivesBackWhatA64MiBPacketTook)
{
    const Bytes big = PacketOf(999, Bytes(kMaxPacketBytes - 8, 'B'));
    const Bytes small = PacketOf(kPacketDEPTHAUTO_ON, Bytes());
    HeapMeter::Reset();
    Feed(big);
    Feed(small + small + small);
    // Holding the packet takes its size, and growing to it once more at most.
    EXPECT_LE(HeapMeter::Peak(), 2 * int64_t{kMaxPacketBytes} + kSmall);
    EXPECT_LE(HeapMeter::Held(), kSmall);
    EXPECT_TRUE(task->IsSessionOk());
}

}  // namespace
}  // namespace session_test
