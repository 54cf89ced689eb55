// The mbuf pool and the chain operations, checked against a flat copy of the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "../stack_test_support.h"
#include "xtcp/stack/buffers/mbuf.h"

using namespace xtcp;
using stacktest::Bytes;
using stacktest::Flatten;
using stacktest::Lengths;

namespace {

class Mbuf : public stacktest::StackTest {};

// Wraps m_devget for a byte vector, passing its size as an int and a null last argument; the first
// test expects it to return null once the pool is empty.
mbuf* Devget(const Bytes& data, int offset = 0)
{
    return m_devget(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), offset, nullptr);
}

}  // namespace

// Takes every block with m_get, then checks that m_get and m_gethdr both fail and that each
// failure logs the out-of-memory line. A freed block is handed out again, and the statistics show
// every slot from 0 to NMBUFS-1 was used and that allocations and frees balance.
TEST_F(Mbuf, PoolRunsOutAt8192WithItsLineAndAFreedBlockComesBack)
{
    stacktest::DebugCapture log;
    std::vector<mbuf*> taken;
    for (int i = 0; i < NMBUFS; ++i) {
        mbuf* m = m_get(M_DONTWAIT, MT_DATA);
        ASSERT_NE(m, nullptr) << i;
        taken.push_back(m);
    }
    EXPECT_EQ(mbuf_inuse(), NMBUFS);
    EXPECT_EQ(m_get(M_DONTWAIT, MT_DATA), nullptr);
    EXPECT_EQ(m_gethdr(M_DONTWAIT, MT_DATA), nullptr);
    // Exactly two lines, one for each failed call just above; the count is read before the
    // m_devget call at the next line, so that call's logging is not counted.
    EXPECT_EQ(log.Count("!!!!! Not enough memory for mbufs\n !!!!!"), 2);
    EXPECT_EQ(Devget(Bytes(100)), nullptr);

    // With the whole pool taken, block 4321 is the only free one after this free, so the next
    // m_get must return it whatever order the pool searches in.
    mbuf* freed = taken[4321];
    m_free(freed);
    mbuf* again = m_get(M_DONTWAIT, MT_DATA);
    EXPECT_EQ(again, freed);
    // Keeps the vector as one entry for each live block, so the loop below frees each block
    // exactly once.
    taken[4321] = again;
    for (mbuf* m : taken)
        m_free(m);
    const mbuf_stats stats = mbuf_statistics();
    EXPECT_EQ(stats.mbuf_min_index, 0);
    EXPECT_EQ(stats.mbuf_max_index, NMBUFS - 1);
    EXPECT_EQ(stats.mbuf_alloc_cnt, stats.mbuf_free_cnt);
}

// After a and b are taken, freeing a leaves its slot as the lowest free one. The test expects
// m_get to return that slot rather than one past b.
TEST_F(Mbuf, LowBlocksAreReusedFirst)
{
    mbuf* a = m_get(M_DONTWAIT, MT_DATA);
    mbuf* b = m_get(M_DONTWAIT, MT_DATA);
    m_free(a);
    mbuf* c = m_get(M_DONTWAIT, MT_DATA);
    EXPECT_EQ(c, a);
    m_free(b);
    m_free(c);
}

// A plain mbuf has MLEN bytes of room and a header mbuf the smaller MHLEN; after m_clget the room
// is a whole cluster. A second cluster is refused, and freeing the mbuf gives its cluster back.
TEST_F(Mbuf, NewMbufsHaveTheirCapacities)
{
    mbuf* plain = m_get(M_DONTWAIT, MT_HEADER);
    mbuf* header = m_gethdr(M_DONTWAIT, MT_DATA);
    EXPECT_EQ(M_TRAILINGSPACE(plain), MLEN);
    EXPECT_EQ(M_TRAILINGSPACE(header), MHLEN);
    EXPECT_EQ(M_LEADINGSPACE(header), 0);
    EXPECT_EQ(plain->m_type, MT_HEADER);
    EXPECT_EQ(header->m_flags, M_PKTHDR);
    EXPECT_EQ(header->m_pkthdr.tags, nullptr);
    ASSERT_TRUE(m_clget(header));
    EXPECT_EQ(header->m_flags, M_PKTHDR | M_EXT);
    EXPECT_EQ(M_TRAILINGSPACE(header), MCLBYTES);
    // Moving m_data forward 48 bytes is expected to shift those 48 bytes from trailing room to
    // leading room, so both are measured from m_data.
    header->m_data += 48;
    EXPECT_EQ(M_LEADINGSPACE(header), 48);
    EXPECT_EQ(M_TRAILINGSPACE(header), MCLBYTES - 48);
    EXPECT_TRUE(M_WRITABLE(header));
    EXPECT_FALSE(m_clget(header)) << "one cluster an mbuf";
    EXPECT_EQ(mbuf_clusters_inuse(), 1);
    m_free(plain);
    m_free(header);
    EXPECT_EQ(mbuf_clusters_inuse(), 0) << "the cluster went with its mbuf";
}

namespace {

// length and offset go straight to m_devget; lengths lists the expected m_len of each mbuf in
// chain order.
struct DevgetCase {
    int length;
    int offset;
    std::vector<int> lengths;  // empty: null
};

// Builds max(length, 0) random bytes, so a negative length gets an empty buffer. The expected-null
// case returns early; otherwise the chain's cut points, flattened bytes, pkthdr.len and
// packet-header flag are checked, and the chain is freed.
void ExpectDevget(const DevgetCase& c, std::mt19937& random)
{
    const Bytes data = stacktest::RandomBytes(random, static_cast<size_t>(std::max(c.length, 0)));
    mbuf* m = m_devget(reinterpret_cast<const char*>(data.data()), c.length, c.offset, nullptr);
    if (c.lengths.empty()) {
        EXPECT_EQ(m, nullptr) << c.length << "/" << c.offset;
        return;
    }
    ASSERT_NE(m, nullptr) << c.length;
    EXPECT_EQ(Lengths(m), c.lengths) << c.length << "/" << c.offset;
    EXPECT_EQ(Flatten(m), data);
    EXPECT_EQ(m->m_pkthdr.len, c.length);
    EXPECT_TRUE(m->m_flags & M_PKTHDR);
    m_freem(m);
}

}  // namespace

// Runs of up to 2048 bytes fill clusters, for example 5000 = 2048 + 2048 + 904. With offset 100,
// the first cluster keeps 2048 - 100 = 1948 bytes and the last 100 go on. Offset 210 still works
// but 211 does not, and a negative offset or a zero length gives null. No clusters may remain in
// use afterwards.
TEST_F(Mbuf, DevgetPutsWhatTheHeaderMbufCannotHoldIntoClusters)
{
    const DevgetCase cases[] = {
        {1388, 0, {1388}},
        {210, 0, {210}},
        {211, 0, {211}},
        {1, 0, {1}},
        {300, 10, {300}},
        {200, 10, {200}},
        {300, 210, {300}},
        {2048, 0, {2048}},
        {2048, 100, {1948, 100}},
        {5000, 0, {2048, 2048, 904}},
        {4096 + 234, 0, {2048, 2048, 234}},  // a rest a plain mbuf holds takes no cluster
        {300, 211, {}},
        {300, -1, {}},
        {0, 0, {}},
    };
    std::mt19937 random(7);
    for (const DevgetCase& c : cases)
        ExpectDevget(c, random);
    EXPECT_EQ(mbuf_clusters_inuse(), 0);
}

// Gives each of NMBCLUSTERS mbufs a cluster so that m_devget finds none left. The cases then show
// a header mbuf holding 210 bytes and plain ones 234: 1388 = 210 + 5 × 234 + 8. An offset of 10
// leaves the header 200 bytes, and an offset of 210 leaves it empty, so 300 bytes become 0, 234
// and 66.
TEST_F(Mbuf, WithoutClustersDevgetCutsIntoHeaderAndPlainMbufs)
{
    std::vector<mbuf*> holders;
    for (int i = 0; i < NMBCLUSTERS; ++i) {
        holders.push_back(m_get(M_DONTWAIT, MT_DATA));
        ASSERT_TRUE(m_clget(holders.back())) << i;
    }
    mbuf* spare = m_get(M_DONTWAIT, MT_DATA);
    EXPECT_FALSE(m_clget(spare));
    EXPECT_EQ(M_TRAILINGSPACE(spare), MLEN) << "an mbuf that got no cluster is unchanged";
    m_free(spare);

    const DevgetCase cases[] = {
        {1388, 0, {210, 234, 234, 234, 234, 234, 8}},
        {211, 0, {210, 1}},
        {444, 0, {210, 234}},
        {300, 10, {200, 100}},
        {300, 210, {0, 234, 66}},
    };
    std::mt19937 random(7);
    for (const DevgetCase& c : cases)
        ExpectDevget(c, random);
    // A cluster freed with its mbuf serves the next one.
    m_free(holders.back());
    holders.pop_back();
    // With one cluster returned, the 1388 bytes fit in a single clustered mbuf again.
    ExpectDevget({1388, 0, {1388}}, random);
    for (mbuf* m : holders)
        m_free(m);
    EXPECT_EQ(mbuf_clusters_inuse(), 0);
}

// Leaves three mbufs free, while 10000 bytes need five clustered ones (four of 2048 cover only
// 8192). Once m_devget fails, the in-use counts must match what they were before, so the mbufs and
// clusters it had taken went back.
TEST_F(Mbuf, DevgetGivesBackWhatItBuiltWhenThePoolRunsDry)
{
    std::vector<mbuf*> taken;
    // Counts up from whatever is in use, rather than taking a fixed number of blocks.
    while (mbuf_inuse() < NMBUFS - 3)
        taken.push_back(m_get(M_DONTWAIT, MT_DATA));
    EXPECT_EQ(Devget(Bytes(10000)), nullptr) << "five mbufs with clusters needed";
    EXPECT_EQ(mbuf_inuse(), NMBUFS - 3);
    EXPECT_EQ(mbuf_clusters_inuse(), 0);
    for (mbuf* m : taken)
        m_free(m);
}

// Offset is drawn from 0 to size and length from 0 to size - offset, so every range checked lies
// inside the data. The false cases ask for one byte past the end or start one byte past it. A copy
// is expected to carry a packet header only when it starts at offset 0.
TEST_F(Mbuf, CopydataCopymAndCopybackAgreeWithTheFlatBytes)
{
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        const Bytes data = stacktest::RandomBytes(random, 1 + random() % 1500);
        mbuf* chain = stacktest::RandomChainOf(random, data);
        ASSERT_NE(chain, nullptr);
        const int size = static_cast<int>(data.size());
        const int offset = static_cast<int>(random() % (data.size() + 1));
        const int length = static_cast<int>(random() % (data.size() - static_cast<size_t>(offset) + 1));

        Bytes out(static_cast<size_t>(length));
        ASSERT_TRUE(m_copydata(chain, offset, length, reinterpret_cast<char*>(out.data())));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + offset));
        EXPECT_FALSE(m_copydata(chain, offset, size - offset + 1, reinterpret_cast<char*>(out.data())));
        EXPECT_FALSE(m_copydata(chain, size + 1, 0, reinterpret_cast<char*>(out.data())));

        if (length > 0) {
            mbuf* copy = m_copym(chain, offset, length, M_DONTWAIT);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(Flatten(copy), Bytes(data.begin() + offset, data.begin() + offset + length));
            EXPECT_EQ(offset == 0, (copy->m_flags & M_PKTHDR) != 0);
            if (offset == 0) {
                EXPECT_EQ(copy->m_pkthdr.len, length);
            }
            m_freem(copy);
        }
        mbuf* rest = m_copym(chain, offset, M_COPYALL, M_DONTWAIT);
        if (offset < size) {
            ASSERT_NE(rest, nullptr);
            EXPECT_EQ(Flatten(rest), Bytes(data.begin() + offset, data.end()));
        }
        m_freem(rest);
        // A length one byte longer than what remains after offset makes m_copym return null.
        EXPECT_EQ(m_copym(chain, offset, size - offset + 1, M_DONTWAIT), nullptr);

        // Writing past the end grows the chain with zeros up to the write.
        Bytes expected = data;
        // at reaches up to size + 299 and the patch up to 599 bytes, so writes may start past the
        // end. For example, with size 100, at 150 and a 20-byte patch, expected grows to 170
        // bytes, with bytes 100 to 149 zero.
        const int at = static_cast<int>(random() % (data.size() + 300));
        const Bytes patch = stacktest::RandomBytes(random, random() % 600);
        if (static_cast<size_t>(at) + patch.size() > expected.size())
            expected.resize(static_cast<size_t>(at) + patch.size(), 0);
        std::copy(patch.begin(), patch.end(), expected.begin() + at);
        ASSERT_TRUE(m_copyback(chain, at, static_cast<int>(patch.size()), reinterpret_cast<const char*>(patch.data())));
        EXPECT_EQ(Flatten(chain), expected) << "round " << round;
        EXPECT_EQ(chain->m_pkthdr.len, static_cast<int>(expected.size()));
        m_freem(chain);
    }
}

// A positive cut trims the front and a negative one the end. Cuts reach size + 49, so kept is
// clamped at 0: cutting 130 from 100 bytes leaves an empty chain with pkthdr.len 0.
TEST_F(Mbuf, AdjTrimsEitherEnd)
{
    std::mt19937 random(13);
    for (int round = 0; round < 200; ++round) {
        const Bytes data = stacktest::RandomBytes(random, 1 + random() % 1000);
        mbuf* chain = stacktest::RandomChainOf(random, data);
        const int size = static_cast<int>(data.size());
        const int cut = static_cast<int>(random() % (data.size() + 50));
        const bool front = random() % 2;
        m_adj(chain, front ? cut : -cut);
        const int kept = std::max(0, size - cut);
        const Bytes expected = front ? Bytes(data.begin() + (size - kept), data.end())
                                     : Bytes(data.begin(), data.begin() + kept);
        EXPECT_EQ(Flatten(chain), expected) << (front ? "front " : "end ") << cut << " of " << size;
        EXPECT_EQ(chain->m_pkthdr.len, kept);
        m_freem(chain);
    }
}

// m_pullup is expected to fail when want exceeds the first mbuf and either cannot fit in MHLEN or
// exceeds all the data. Otherwise the first mbuf holds at least want bytes and the content is
// unchanged. On the null path the chain is not freed here; as the message says, it has already
// been freed.
TEST_F(Mbuf, PullupMakesTheFrontContiguousUpToTheHeaderRoom)
{
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        const Bytes data = stacktest::RandomBytes(random, 1 + random() % 600);
        mbuf* chain = stacktest::RandomChainOf(random, data);
        const int want = 1 + static_cast<int>(random() % 240);
        // Read before the call, because m_pullup may change or free the chain.
        const int firstLength = chain->m_len;
        mbuf* m = m_pullup(chain, want);
        if (want > firstLength && (want > MHLEN || want > static_cast<int>(data.size()))) {
            EXPECT_EQ(m, nullptr) << "freed: " << want << " of " << data.size();
            continue;
        }
        ASSERT_NE(m, nullptr) << want << " of " << data.size();
        EXPECT_GE(m->m_len, want);
        EXPECT_EQ(Flatten(m), data);
        EXPECT_TRUE(m->m_flags & M_PKTHDR);
        m_freem(m);
    }
}

TEST_F(Mbuf, TagsFollowCopiedHeadersAndGoWithTheirMbuf)
{
    mbuf* m = m_gethdr(M_DONTWAIT, MT_DATA);
    m->m_len = 4;
    std::memcpy(m->m_data, "abcd", 4);
    m_tag* first = m_tag_alloc(42, 1, 8, M_DONTWAIT);
    m_tag* second = m_tag_alloc(42, 2, 0, M_DONTWAIT);
    // The 8 payload bytes requested above sit directly after the m_tag structure.
    std::memcpy(first + 1, "payload!", 8);
    // Prepending second and then first leaves the list in the order first, second.
    m_tag_prepend(m, second);
    m_tag_prepend(m, first);

    // The copy's tags are expected to be new objects with the same ids, payload and order.
    mbuf* copy = m_copym(m, 0, M_COPYALL, M_DONTWAIT);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->m_pkthdr.tags, nullptr);
    EXPECT_NE(copy->m_pkthdr.tags, first);
    EXPECT_EQ(copy->m_pkthdr.tags->m_tag_id, 1);
    EXPECT_EQ(std::memcmp(copy->m_pkthdr.tags + 1, "payload!", 8), 0);
    ASSERT_NE(copy->m_pkthdr.tags->m_tag_link, nullptr);
    EXPECT_EQ(copy->m_pkthdr.tags->m_tag_link->m_tag_id, 2);

    m_tag_delete(m, first);
    EXPECT_EQ(m->m_pkthdr.tags, second);
    // Freeing a header mbuf frees its remaining tags (the leak check would notice).
    m_freem(m);
    m_freem(copy);
}
