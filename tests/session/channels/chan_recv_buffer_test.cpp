// CChanRecvBuffer: appending, growth, removal, and lengths that cannot be held.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "session/channels/chan_recv_buffer.h"

namespace {

// Copies the bytes between data() and data() + size() into a string, so tests can compare the held
// bytes with one check.
std::string Held(const CChanRecvBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

TEST(ChanRecvBuffer, AppendsGrowsAndRemovesFromTheFront)
{
    CChanRecvBuffer buffer;
    EXPECT_EQ(buffer.capacity(), CChanRecvBuffer::kInitialCapacity);
    // Each append adds after what is already held, so after "abc" and 1500 'x' bytes the size is 3
    // + 1500 = 1503.
    ASSERT_TRUE(buffer.newData("abc", 3));
    const std::string big(1500, 'x');
    ASSERT_TRUE(buffer.newData(big.data(), big.size()));
    EXPECT_EQ(buffer.size(), 1503u);
    EXPECT_GE(buffer.capacity(), 1503u);
    buffer.removePacket(2);
    EXPECT_EQ(Held(buffer), "c" + big);
    // The test expects a removal longer than the held 1501 bytes to empty the buffer rather than
    // fail.
    buffer.removePacket(5000);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(buffer.newData(nullptr, 0));
    // A null source is accepted only when its length is 0.
    EXPECT_FALSE(buffer.newData(nullptr, 4));
}

TEST(ChanRecvBuffer, GrowsByAThirdAtLeast)
{
    CChanRecvBuffer buffer;
    ASSERT_NE(buffer.allocate(1024), nullptr);
    ASSERT_NE(buffer.allocate(1), nullptr);
    // After 1024 bytes, one more byte grows capacity by a third, not by one: 1024 + 1024 / 3 =
    // 1024 + 341 = 1365.
    EXPECT_EQ(buffer.capacity(), 1024u + 1024u / 3);
}

TEST(ChanRecvBuffer, GivesBackWhatALargePacketTookOnceItIsHandled)
{
    CChanRecvBuffer buffer;
    const size_t kept = CChanRecvBuffer::kKeptCapacity;
    const std::string large(3 * kept, 'L');
    ASSERT_TRUE(buffer.newData(large.data(), large.size()));
    ASSERT_TRUE(buffer.newData("next", 4));
    ASSERT_GT(buffer.capacity(), 3 * kept);
    // Still more held than it keeps: nothing given back yet.
    buffer.removePacket(kept);
    EXPECT_GT(buffer.capacity(), 3 * kept);
    buffer.removePacket(2 * kept);
    // Removing 2 * kept leaves only the 4 bytes of "next", so the capacity drops back to kept.
    EXPECT_EQ(buffer.capacity(), kept);
    EXPECT_EQ(Held(buffer), "next");
    // Small packets keep what it keeps.
    buffer.removePacket(4);
    EXPECT_EQ(buffer.capacity(), kept);
}

TEST(ChanRecvBuffer, ALengthThatCannotBeHeldChangesNothing)
{
    CChanRecvBuffer buffer;
    ASSERT_TRUE(buffer.newData("abc", 3));
    // 3 held bytes plus SIZE_MAX - 1 would overflow size_t. The allocation fails with nullptr and
    // leaves "abc" as it was.
    EXPECT_EQ(buffer.allocate(SIZE_MAX - 1), nullptr);
    EXPECT_EQ(Held(buffer), "abc");
}

}  // namespace
