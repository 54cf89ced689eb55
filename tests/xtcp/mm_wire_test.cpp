// The datagram checks of the matchmaker client: every receivable type with its good
// and bad sizes, the order of the checks, and the bytes of the datagrams it builds.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "xtcp/mm_wire.h"
#include "xtcp_test_bytes.h"

using namespace mmwire;
using mmtest::Bytes;
using mmtest::Make;

namespace {

// The session id that CheckAs expects; it sits at offset 4 of a datagram (the random test copies
// it there), and a copy with one flipped bit gives an id mismatch.
const Bytes kSid = mmtest::SessionId();
// The connection id that CheckAs expects; the random test writes it little-endian at offset 20,
// the last field of the 24-byte header.
constexpr DWORD kWireCid = 0x01020304;

// Runs CheckDatagram on a whole buffer against kSid and kWireCid. isClient picks the receiving
// side, fromServer says whether the sender counts as the server's address, and out, when given,
// gets the parsed fields.
Check CheckAs(const Bytes& d, bool isClient = true, bool fromServer = true, mmwire::Datagram* out = nullptr)
{
    return CheckDatagram(d.data(), d.size(), kSid.data(), kWireCid, isClient, fromServer, out);
}

struct SizeCase {
    WORD type;
    size_t goodSize;  // 0: none (refused whatever the size)
};

// Sizes each type has on receipt; REQANSTEST is covered apart.
const SizeCase kSizeCases[] = {
    {MMABORT, 24}, {REQTCPLISTEN, 36}, {REQTCPCONN, 36}, {TCPCANCEL, 24}, {RESERVED10, 24},
    {MMREQOPEN, 36}, {MMOPEN, 24}, {MMACKOPEN, 32}, {MMSYNCADDR, 32}, {MMREQOPENSEND, 36},
};

}  // namespace

TEST(MmWire, EveryReceivableTypeAcceptsOnlyItsOwnSize)
{
    for (const SizeCase& c : kSizeCases) {
        for (size_t size = 24; size <= kReceiveBufferSize; ++size) {
            const Check check = CheckAs(Make(size, c.type, kSid, kWireCid));
            // The good size passes with error 0, except RESERVED10, which is still refused as
            // Reserved with error 1. For MMACKOPEN, size 32 expects 0 and sizes 31 or 33 expect
            // 13.
            const DWORD expected = size == c.goodSize ? (c.type == RESERVED10 ? 1u : 0u) : 13u;
            EXPECT_EQ(check.error, expected) << "type " << c.type << " size " << size;
            if (size != c.goodSize) {
                EXPECT_EQ(check.refusal, Refusal::TypeSizeMismatch);
            }
        }
    }
}

TEST(MmWire, TypesNeverReceivedAreRefusedWhateverTheirSize)
{
    // Reply types, unused numbers and values with the top bit set (the bit the builders set on
    // sent types) are refused as InvalidType.
    const WORD refused[] = {1, ANSTCPLISTEN, ANSTCPACCEPT, ANSTCPCONN, ANSTEST, 11, 13, MMCONNECT, 18,
                            MMOPENSENT, MMRESULT, 22, 0x8000 | MMREQOPEN, 0x8000 | MMABORT, 0xFFFF};
    for (WORD type : refused) {
        // These sizes include every good size of the receivable types, so the refusal comes from
        // the type and not the size.
        for (size_t size : {24u, 28u, 32u, 36u}) {
            const Check check = CheckAs(Make(size, type, kSid, kWireCid));
            EXPECT_EQ(check.refusal, Refusal::InvalidType) << type;
            EXPECT_EQ(check.error, 13u);
        }
    }
}

TEST(MmWire, TestRequestSizeFollowsItsCount)
{
    for (WORD count = 0; count <= 10; ++count) {
        for (size_t size = 24; size <= 120; ++size) {
            Bytes d = Make(size, REQANSTEST, kSid, kWireCid);
            // Below 26 bytes there is no room for the count at offset 24, so it is not written.
            if (size >= 26)
                mmtest::PutU16LE(d, 24, count);
            mmwire::Datagram parsed;
            const Check check = CheckAs(d, true, true, &parsed);
            // A good request has one to kMaxTestEntries entries and exactly 28 + 8 bytes per
            // entry. Count 2 needs 44 bytes, so 43 and 45 are refused. Sizes up to 120 cover 108,
            // the size a count of 10 would need.
            const bool good = count >= 1 && size == 28 + 8u * count && count <= kMaxTestEntries;
            EXPECT_EQ(check.refusal == Refusal::None, good) << "count " << count << " size " << size;
            if (good) {
                EXPECT_EQ(parsed.testCount, count);
            }
        }
    }
}

TEST(MmWire, HeaderChecksComeFirstAndInOrder)
{
    struct Case {
        const char* what;
        Bytes datagram;
        bool fromServer;
        Refusal refusal;
        DWORD error;
    };
    Bytes shortOne = Make(24, MMABORT, kSid, kWireCid);
    // One byte short of the 24-byte header.
    shortOne.resize(23);
    Bytes lengthSays36 = Make(36, MMREQOPEN, kSid, kWireCid);
    lengthSays36.resize(40);  // length field 36, 40 bytes received
    Bytes badSid = kSid;
    badSid[15] ^= 1;
    // The order of the cases matches the order of the checks: the length against the received size
    // (10040), the ids (12), then type, type size and port count (13), then the reserved type (1),
    // and the sender address last (10049). The bad session id with a bad type gives IdMismatch,
    // and nine ports from elsewhere gives TooManyPorts.
    const Case cases[] = {
        {"empty", Bytes(), true, Refusal::SizeMismatch, 10040},
        {"23 bytes", shortOne, true, Refusal::SizeMismatch, 10040},
        {"length field 36 in 40 bytes", lengthSays36, true, Refusal::SizeMismatch, 10040},
        {"wrong session id (and type)", Make(24, 99, badSid, kWireCid), true, Refusal::IdMismatch, 12},
        {"wrong connection id", Make(24, MMABORT, kSid, kWireCid + 1), true, Refusal::IdMismatch, 12},
        {"bad type from anywhere", Make(24, 99, kSid, kWireCid), false, Refusal::InvalidType, 13},
        {"bad size from anywhere", Make(28, MMABORT, kSid, kWireCid), false, Refusal::TypeSizeMismatch, 13},
        {"nine ports", mmtest::OpenRequest(MMREQOPEN, kSid, kWireCid, 0x0100007f, 5000, 1, 9), false,
         Refusal::TooManyPorts, 13},
        {"nine ports, send variant", mmtest::OpenRequest(MMREQOPENSEND, kSid, kWireCid, 0x0100007f, 5000, 1, 9), true,
         Refusal::TooManyPorts, 13},
        {"reserved type", Make(24, RESERVED10, kSid, kWireCid), false, Refusal::Reserved, 1},
        {"abort from elsewhere", Make(24, MMABORT, kSid, kWireCid), false, Refusal::ControlFromInvalidAddress,
         10049},
        {"TCP request from elsewhere", Make(36, REQTCPCONN, kSid, kWireCid), false,
         Refusal::ControlFromInvalidAddress, 10049},
        {"open request from elsewhere", mmtest::OpenRequest(MMREQOPEN, kSid, kWireCid, 0x0100007f, 5000, 1, 8), false,
         Refusal::ControlFromInvalidAddress, 10049},
    };
    for (const Case& c : cases) {
        const Check check = CheckAs(c.datagram, true, c.fromServer);
        EXPECT_EQ(check.refusal, c.refusal) << c.what;
        EXPECT_EQ(check.error, c.error) << c.what;
    }
}

TEST(MmWire, PeerDatagramsComeFromAnywhereAndSyncAddrOnlyToTheClient)
{
    // Only MMOPEN is 24 bytes here; all three pass for a client even when the sender is not the
    // server address.
    for (WORD type : {MMOPEN, MMACKOPEN, MMSYNCADDR}) {
        const size_t size = type == MMOPEN ? 24 : 32;
        EXPECT_EQ(CheckAs(Make(size, type, kSid, kWireCid), true, false).refusal, Refusal::None) << type;
    }
    // On the non-client side, MMSYNCADDR is refused even from the server address, while MMACKOPEN
    // from elsewhere still passes.
    const Check hostSide = CheckAs(Make(32, MMSYNCADDR, kSid, kWireCid), false, true);
    EXPECT_EQ(hostSide.refusal, Refusal::SyncAddrToServerSide);
    EXPECT_EQ(hostSide.error, 13u);
    EXPECT_EQ(CheckAs(Make(32, MMACKOPEN, kSid, kWireCid), false, false).refusal, Refusal::None);
}

TEST(MmWire, FieldsAreReadWithTheirByteOrder)
{
    mmwire::Datagram parsed;
    // The address goes in as inet_addr's network-order value and comes back unchanged. The port is
    // compared after ntohs, so the parsed port stays in network order, while the step and the
    // count are plain numbers.
    const Bytes open = mmtest::OpenRequest(MMREQOPEN, kSid, kWireCid, inet_addr("127.1.2.3"), 40000, 3, 8);
    ASSERT_EQ(CheckAs(open, true, true, &parsed).refusal, Refusal::None);
    EXPECT_EQ(parsed.endpoint.address, inet_addr("127.1.2.3"));
    EXPECT_EQ(ntohs(parsed.endpoint.port), 40000);
    EXPECT_EQ(parsed.portStep, 3);
    EXPECT_EQ(parsed.portCount, 8);

    Bytes listen = Make(36, REQTCPLISTEN, kSid, kWireCid);
    mmtest::PutEndpoint(listen, 24, inet_addr("127.0.0.9"), 4321);
    // The wait sits little-endian at offset 32, after the 8-byte endpoint at 24.
    mmtest::PutU16LE(listen, 32, 1500);
    ASSERT_EQ(CheckAs(listen, true, true, &parsed).refusal, Refusal::None);
    EXPECT_EQ(parsed.endpoint.address, inet_addr("127.0.0.9"));
    EXPECT_EQ(ntohs(parsed.endpoint.port), 4321);
    EXPECT_EQ(parsed.wait, 1500);

    // Two entries: 28 + 8 × 2 = 44 bytes, with the count at 24 and the entries at 28 and 36.
    Bytes tests = Make(28 + 16, REQANSTEST, kSid, kWireCid);
    mmtest::PutU16LE(tests, 24, 2);
    mmtest::PutEndpoint(tests, 28, inet_addr("127.0.0.5"), 1111);
    mmtest::PutEndpoint(tests, 36, inet_addr("127.0.0.6"), 2222);
    ASSERT_EQ(CheckAs(tests, true, true, &parsed).refusal, Refusal::None);
    ASSERT_EQ(parsed.testCount, 2u);
    EXPECT_EQ(parsed.tests[1].address, inet_addr("127.0.0.6"));
    EXPECT_EQ(ntohs(parsed.tests[1].port), 2222);
}

TEST(MmWire, BuiltDatagramsHaveTheirExactBytes)
{
    BYTE out[kSizeRequest];
    const Endpoint local{inet_addr("127.0.0.1"), htons(0x1234)};
    ASSERT_EQ(BuildConnect(out, kSid.data(), kWireCid, kRoleMask, local), 36u);
    // kRoleMask shows on the wire as the top type bit 0x8000, and BuildConnect writes 6
    // little-endian at offset 32.
    Bytes expected = Make(36, MMCONNECT | 0x8000, kSid, kWireCid);
    mmtest::PutEndpoint(expected, 24, inet_addr("127.0.0.1"), 0x1234);
    mmtest::PutU16LE(expected, 32, 6);
    EXPECT_EQ(Bytes(out, out + 36), expected);

    // The error 10060 goes little-endian at offset 24, which makes the datagram 28 bytes.
    ASSERT_EQ(BuildResult(out, kSid.data(), kWireCid, 0, 10060), 28u);
    expected = Make(28, MMRESULT, kSid, kWireCid);
    mmtest::PutU32LE(expected, 24, 10060);
    EXPECT_EQ(Bytes(out, out + 28), expected);

    // Replies keep the received ids and take the new length and type.
    const Bytes received = mmtest::OpenRequest(MMREQOPEN, kSid, kWireCid, inet_addr("127.0.0.1"), 1, 1, 1);
    // The 36-byte request becomes a 32-byte reply: the header plus an 8-byte endpoint.
    ASSERT_EQ(BuildWithEndpoint(out, received.data(), MMACKOPEN, Endpoint{inet_addr("127.0.0.7"), htons(7)}), 32u);
    expected = Make(32, MMACKOPEN, kSid, kWireCid);
    mmtest::PutEndpoint(expected, 24, inet_addr("127.0.0.7"), 7);
    EXPECT_EQ(Bytes(out, out + 32), expected);

    ASSERT_EQ(BuildListenAnswer(out, received.data(), 0, htons(40001)), 28u);
    expected = Make(28, ANSTCPLISTEN, kSid, kWireCid);
    // The listen port, passed through htons, lands high byte first, unlike the little-endian
    // fields: 40001 = 0x9C41 gives 0x9C, then 0x41.
    expected[24] = 40001 >> 8;
    expected[25] = 40001 & 0xFF;
    EXPECT_EQ(Bytes(out, out + 28), expected);

    // The true flag becomes the single byte 1 at offset 24, and the role mask again sets the top
    // type bit.
    ASSERT_EQ(BuildTcpAnswer(out, received.data(), ANSTCPCONN | kRoleMask, true), 28u);
    expected = Make(28, ANSTCPCONN | 0x8000, kSid, kWireCid);
    expected[24] = 1;
    EXPECT_EQ(Bytes(out, out + 28), expected);
}

TEST(MmWire, OpenPortsStepIn16BitArithmetic)
{
    // The port is base + step × index in 16 bits: 65534 + 2 wraps to 0, 65535 + 3 wraps to 2, and
    // a step of 0 keeps every index on the base port.
    EXPECT_EQ(OpenPort(65534, 1, 0), 65534);
    EXPECT_EQ(OpenPort(65534, 1, 2), 0);
    EXPECT_EQ(OpenPort(65535, 3, 1), 2);
    EXPECT_EQ(OpenPort(1000, 0, 7), 1000);
}

// Arbitrary bytes never get past the checks with a size their type does not have.
TEST(MmWire, RandomDatagramsAreRefusedOrWellFormed)
{
    // A fixed seed makes every run check the same 200000 datagrams, so a failure repeats.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    const WORD plausible[] = {0, 2, 5, 7, 8, 10, 12, 14, 15, 16, 19};
    for (int round = 0; round < 200000; ++round) {
        // Sizes 0 to 99 include datagrams shorter than the header as well as every good size.
        const size_t size = static_cast<size_t>(random() % 100);
        Bytes d(size);
        for (BYTE& b : d)
            b = static_cast<BYTE>(byte(random));
        // Most rounds get a correct header, so the type and payload checks are reached.
        if (size >= 24 && round % 4 != 0) {
            // The length field takes the true size so that the first check passes. Every fourth
            // round keeps its random header instead.
            mmtest::PutU16LE(d, 0, static_cast<WORD>(size));
            mmtest::PutU16LE(d, 2, plausible[random() % std::size(plausible)]);
            std::copy(kSid.begin(), kSid.end(), d.begin() + 4);
            mmtest::PutU32LE(d, 20, kWireCid);
        }
        mmwire::Datagram parsed;
        // The round number also varies the side and the sender: even rounds check as the client,
        // and rounds not divisible by 3 check as coming from the server.
        const Check check = CheckAs(d, round % 2 == 0, round % 3 != 0, &parsed);
        if (check.refusal != Refusal::None)
            continue;
        // Whatever is accepted must have its true size, at least a header, and counts within their
        // limits.
        ASSERT_EQ(parsed.size, size);
        ASSERT_GE(size, 24u);
        ASSERT_LE(parsed.testCount, kMaxTestEntries);
        ASSERT_LE(parsed.portCount, kMaxOpenPorts);
    }
}
