// The receive filter: which datagrams may reach TCP input, with the line each refusal
// logs; and the hand-over of accepted ones to the registered protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stack_test_support.h"
#include "datagram_bytes.h"
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/ip/protosw.h"

using namespace xtcp;
using stacktest::Bytes;
using stacktest::DatagramFields;

namespace {

// Needs only the base stack fixture: datagrams are built as bytes and handed straight to the
// filter or to ip_input.
class ReceiveFilter : public stacktest::StackTest {};

// Filled by RecordingInput with each delivered datagram and the offset it came with; cleared at
// the start of the test that reads them.
std::vector<Bytes> g_delivered;
std::vector<int> g_offsets;

// Stands in as TCP's input routine. It copies the chain to flat bytes, records the offset, and
// frees the chain it was handed.
void RecordingInput(mbuf* m, int offset)
{
    g_delivered.push_back(stacktest::Flatten(m));
    g_offsets.push_back(offset);
    m_freem(m);
}

// Entry for protocol 6 (IPPROTO_TCP) pointing at RecordingInput; passed to pf_register below.
const protosw kRecordingTcp = {IPPROTO_TCP, RecordingInput, nullptr};

// Copies the bytes into a new mbuf chain with m_devget.
mbuf* Chain(const Bytes& d)
{
    return m_devget(reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0, nullptr);
}

}  // namespace

TEST_F(ReceiveFilter, Table)
{
    struct Case {
        const char* name;
        DatagramFields fields;
        bool accepted;
        std::string line;  // logged on refusal
    };
    // Starts from the default fields (40 bytes, marked, right checksum, protocol 6) and applies
    // one change, so each case differs from a good datagram in one way only.
    const auto fields = [](auto change) {
        DatagramFields s;
        change(s);
        return s;
    };
    const Bytes payload(100, 0x5A);
    // Size 20 still gets 20 in its total-length field, so only the size check can refuse it. A
    // zero checksum passes only when the marker bit 0x80 of the low fragment byte is clear. Where
    // the checksums vary, the expected line stops before them.
    const Case cases[] = {
        {"40 bytes, marked, right checksum", fields([](DatagramFields&) {}), true, ""},
        {"with data", fields([&](DatagramFields& s) { s.payload = payload; }), true, ""},
        {"odd size", fields([](DatagramFields& s) { s.payload = {1, 2, 3}; }), true, ""},
        {"39 bytes", fields([](DatagramFields& s) { s.size = 39; }), false, "Dropping too small packet of size 39\n"},
        {"empty TCP header", fields([](DatagramFields& s) { s.size = 20; }), false,
         "Dropping too small packet of size 20\n"},
        {"UDP inside", fields([](DatagramFields& s) { s.protocol = 17; }), false, "Dropping packet of bogus type 17\n"},
        {"unmarked, checksum 0", fields([](DatagramFields& s) { s.offLow = 0; s.sum = DatagramFields::Zero; }), true, ""},
        {"unmarked, right checksum", fields([](DatagramFields& s) { s.offLow = 0; }), true, ""},
        {"unmarked, wrong checksum", fields([](DatagramFields& s) { s.offLow = 0; s.sum = DatagramFields::Wrong; }),
         false, "Dropping bad packet of size 40"},
        {"marked, checksum 0", fields([](DatagramFields& s) { s.sum = DatagramFields::Zero; }), false,
         "Dropping bad packet of size 40 (pktcksum: 0x0000"},
        {"marked, wrong checksum", fields([&](DatagramFields& s) { s.payload = payload; s.sum = DatagramFields::Wrong; }),
         false, "Dropping bad packet of size 140"},
        {"total length above the size", fields([](DatagramFields& s) { s.totalLength = 41; }), false,
         "Dropping packet of size 40 with total length 41\n"},
        {"total length below the size", fields([&](DatagramFields& s) { s.payload = payload; s.totalLength = 40; }),
         false, "Dropping packet of size 140 with total length 40\n"},
        {"header length 6", fields([](DatagramFields& s) { s.versionAndLength = 0x46; }), false,
         "Dropping packet with bad header byte 0x46\n"},
        {"header length 4", fields([](DatagramFields& s) { s.versionAndLength = 0x44; }), false,
         "Dropping packet with bad header byte 0x44\n"},
        {"version 6", fields([](DatagramFields& s) { s.versionAndLength = 0x65; }), false,
         "Dropping packet with bad header byte 0x65\n"},
    };
    for (const Case& c : cases) {
        stacktest::DebugCapture log;
        const Bytes d = stacktest::Datagram(c.fields);
        mbuf* m = Chain(d);
        ASSERT_NE(m, nullptr) << c.name;
        // Returns whether the datagram may go on to TCP input; it may rewrite the chain in place.
        EXPECT_EQ(ip_accept_datagram(m), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(log.Lines().empty()) << c.name;
            // An accepted datagram keeps every byte except the checksum field, which is zeroed.
            // Restoring bytes 10 and 11 from the original lets the rest be compared whole.
            Bytes after = stacktest::Flatten(m);
            EXPECT_EQ(after[10], 0);
            EXPECT_EQ(after[11], 0) << c.name << ": the checksum field goes on as 0";
            after[10] = d[10];
            after[11] = d[11];
            EXPECT_EQ(after, d) << c.name;
        } else {
            // Each refusal logs exactly one line.
            ASSERT_EQ(log.Lines().size(), 1u) << c.name;
            EXPECT_TRUE(log.Has(c.line)) << c.name << ": " << log.Lines()[0];
        }
        m_freem(m);
    }
}

TEST_F(ReceiveFilter, TheLogNamesBothChecksums)
{
    stacktest::DebugCapture log;
    DatagramFields s;
    Bytes d = stacktest::Datagram(s);
    const unsigned right = static_cast<unsigned>(d[10] << 8 | d[11]);
    // Flipping 0x12 in the checksum's high byte makes the stored value right ^ 0x1200, while the
    // recomputed one is still right, so the line must show both.
    d[10] ^= 0x12;
    mbuf* m = Chain(d);
    EXPECT_FALSE(ip_accept_datagram(m));
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Dropping bad packet of size 40 (pktcksum: 0x%4.4x calcksum: 0x%4.4x).\n",
                  right ^ 0x1200u, right);
    EXPECT_EQ(log.Count(expected), 1) << log.Lines().at(0);
    m_freem(m);
}

TEST_F(ReceiveFilter, AcceptedDatagramsGoToTheirProtocol)
{
    g_delivered.clear();
    g_offsets.clear();
    const Bytes good = stacktest::Datagram(DatagramFields{});
    DatagramFields badFields;
    badFields.sum = DatagramFields::Wrong;
    ip_input(Chain(good));  // no protocol yet: freed
    pf_register(&kRecordingTcp);
    ip_input(Chain(good));
    // A wrong checksum is refused before dispatch, so only the second good datagram is recorded.
    ip_input(Chain(stacktest::Datagram(badFields)));
    // Unregistered before any ASSERT, so a failing check that returns early still leaves the
    // recording protocol unregistered.
    pf_unregister(IPPROTO_TCP);
    ASSERT_EQ(g_delivered.size(), 1u);
    // The offset handed on is 20, the header length that header byte 0x45 gives.
    EXPECT_EQ(g_offsets[0], 20);
    EXPECT_EQ(g_delivered[0].size(), good.size());
}
