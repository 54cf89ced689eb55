// Protocol control blocks: hash sizes, binding, look-up by four values and by wildcard,
// and the rule that a connection's datagrams reach only its own PCB.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "../stack_test_support.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/pcb/in_pcb.h"
#include "xtcp/stack/runtime/xtcp_connection.h"

using namespace xtcp;

namespace {

// Parses dotted text. If inet_pton rejects the string, the zero-initialised address stays 0.0.0.0.
in_addr Addr(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

// An IPv4 endpoint with the port in network order.
sockaddr_in Endpoint(const char* address, uint16_t port)
{
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr = Addr(address);
    s.sin_port = htons(port);
    return s;
}

// Each test gets its own inpcbinfo with 512-element address and port hash tables and its own
// mutex.
class Pcb : public stacktest::StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        info_ = inpcbinfo{};
        info_.ipi_hashbase = static_cast<list_head<inpcb>*>(hashinit(512, nullptr, &info_.ipi_hashmask));
        info_.ipi_porthashbase =
            static_cast<list_head<inpcbport>*>(hashinit(512, nullptr, &info_.ipi_porthashmask));
        mtx_init(&info_.ipi_mtx, "tcp", nullptr, 0);
    }
    void TearDown() override
    {
        // Detaches from the list head until the list is empty. The loop relies on in_pcbdetach
        // unlinking the PCB from ipi_listhead; without that it would never end.
        while (inpcb* inp = info_.ipi_listhead.lh_first)
            in_pcbdetach(inp);
        // Once every PCB is detached, every port-hash bucket must be empty again.
        for (unsigned long i = 0; i <= info_.ipi_porthashmask; ++i)
            EXPECT_EQ(info_.ipi_porthashbase[i].lh_first, nullptr) << "port groups left";
        hashdestroy(info_.ipi_hashbase, nullptr, info_.ipi_hashmask);
        hashdestroy(info_.ipi_porthashbase, nullptr, info_.ipi_porthashmask);
        mtx_destroy(&info_.ipi_mtx);
        StackTest::TearDown();
    }

    // A PCB of connection `number` (no socket) with the given foreign end.
    inpcb* Make(int number, const char* faddr = "0.0.0.0", uint16_t fport = 0)
    {
        // Allocates without a socket. The new PCB is read back as the list head, so this relies on
        // in_pcballoc inserting at the front.
        EXPECT_EQ(in_pcballoc(nullptr, &info_, "tcpinp"), 0);
        inpcb* inp = info_.ipi_listhead.lh_first;
        // inp_conn is the number that in_pcblookup_conn matches against the receiving
        // xtcpConnection, as the connection test below shows.
        inp->inp_conn = number;
        // The foreign end is set before binding, so in_pcbbind hashes the PCB under it; changing
        // it later needs in_pcbrehash.
        inp->inp_inc.inc_faddr = Addr(faddr);
        inp->inp_inc.inc_fport = htons(fport);
        return inp;
    }

    inpcb* Lookup(const char* faddr, uint16_t fport, const char* laddr, uint16_t lport, int wildcard)
    {
        // Ports go in network order. With wildcard 0 only the exact four values match; with 1,
        // listening PCBs bound to a wildcard address can match too.
        return in_pcblookup_hash(&info_, Addr(faddr), htons(fport), Addr(laddr), htons(lport), wildcard, nullptr);
    }

    inpcbinfo info_;
};

}  // namespace

TEST_F(Pcb, HashTablesAreTheLargestPowerOfTwoNotAbove)
{
    struct Case {
        int elements;
        unsigned long mask;
    };
    // Traces the rule: 1 gives mask 0 (one bucket), 511 gives 255, 1000 gives 511, and exact
    // powers of two keep their size.
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{511, 255}, Case{512, 511}, Case{1000, 511}, Case{1024, 1023}}) {
        // Preset to a value that is not a mask, so the check shows hashinit overwrote it.
        unsigned long mask = 12345;
        void* table = hashinit(c.elements, nullptr, &mask);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(mask, c.mask) << c.elements;
        auto* heads = static_cast<list_head<inpcb>*>(table);
        // mask + 1 buckets, each starting empty.
        for (unsigned long i = 0; i <= mask; ++i)
            EXPECT_EQ(heads[i].lh_first, nullptr);
        hashdestroy(table, nullptr, mask);
    }
}

TEST_F(Pcb, ConnectedAndListeningPcbsAreFoundAsTheyShouldBe)
{
    inpcb* connected = Make(1, "10.0.0.2", 5000);
    const sockaddr_in local = Endpoint("10.0.0.1", 4000);
    ASSERT_EQ(in_pcbbind(connected, &local, nullptr), 0);
    inpcb* listening = Make(2);
    const sockaddr_in any = Endpoint("0.0.0.0", 4000);
    ASSERT_EQ(in_pcbbind(listening, &any, nullptr), 0);
    inpcb* listeningHere = Make(3);
    const sockaddr_in local9 = Endpoint("10.0.0.9", 4000);
    ASSERT_EQ(in_pcbbind(listeningHere, &local9, nullptr), 0);

    // An exact four-value match is found with or without the wildcard.
    EXPECT_EQ(Lookup("10.0.0.2", 5000, "10.0.0.1", 4000, 0), connected);
    EXPECT_EQ(Lookup("10.0.0.2", 5000, "10.0.0.1", 4000, 1), connected);
    EXPECT_EQ(Lookup("10.0.0.3", 5000, "10.0.0.1", 4000, 0), nullptr) << "a listener needs the wildcard";
    EXPECT_EQ(Lookup("10.0.0.3", 5000, "10.0.0.1", 4000, 1), listening);
    EXPECT_EQ(Lookup("10.0.0.3", 5000, "10.0.0.9", 4000, 1), listeningHere) << "the local address wins";
    EXPECT_EQ(Lookup("10.0.0.3", 5000, "10.0.0.1", 4001, 1), nullptr);
    EXPECT_EQ(info_.ipi_count, 3u);
}

TEST_F(Pcb, ABoundPcbRefusesASecondBindAndStaysAsItWas)
{
    inpcb* inp = Make(1, "10.0.0.2", 5000);
    const sockaddr_in local = Endpoint("10.0.0.1", 4000);
    ASSERT_EQ(in_pcbbind(inp, &local, nullptr), 0);
    const sockaddr_in other = Endpoint("10.0.0.1", 4001);
    // A bind on an already bound PCB fails with XTCP_EINVAL and leaves its port, hash position and
    // flags as they were.
    EXPECT_EQ(in_pcbbind(inp, &other, nullptr), XTCP_EINVAL);
    EXPECT_EQ(inp->inp_inc.inc_lport, htons(4000));
    EXPECT_EQ(Lookup("10.0.0.2", 5000, "10.0.0.1", 4000, 0), inp);
    // An explicit address and port do not set INP_ANONPORT.
    EXPECT_EQ(inp->inp_flags & INP_ANONPORT, 0);

    inpcb* anonymous = Make(2, "10.0.0.2", 5001);
    // Binding with a null address succeeds and sets INP_ANONPORT.
    EXPECT_EQ(in_pcbbind(anonymous, nullptr, nullptr), 0);
    EXPECT_TRUE(anonymous->inp_flags & INP_ANONPORT);
}

TEST_F(Pcb, TheSameFourValuesCannotBeBoundTwice)
{
    inpcb* first = Make(1, "10.0.0.2", 5000);
    const sockaddr_in local = Endpoint("10.0.0.1", 4000);
    ASSERT_EQ(in_pcbbind(first, &local, nullptr), 0);
    inpcb* second = Make(2, "10.0.0.2", 5000);
    // Same local and foreign ends as first, so the bind fails with XTCP_EADDRINUSE.
    EXPECT_EQ(in_pcbbind(second, &local, nullptr), XTCP_EADDRINUSE);
    EXPECT_EQ(second->inp_inc.inc_lport, 0) << "the refused PCB keeps no local end";
    EXPECT_EQ(Lookup("10.0.0.2", 5000, "10.0.0.1", 4000, 0), first);
    // Another foreign end on the same local port is a different connection.
    inpcb* third = Make(3, "10.0.0.3", 5000);
    EXPECT_EQ(in_pcbbind(third, &local, nullptr), 0);
    EXPECT_EQ(Lookup("10.0.0.3", 5000, "10.0.0.1", 4000, 0), third);
    // A foreign end set after the bind moves the PCB to its bucket with a rehash.
    inpcb* late = Make(4);
    ASSERT_EQ(in_pcbbind(late, &local, nullptr), 0);
    late->inp_inc.inc_faddr = Addr("10.0.0.4");
    late->inp_inc.inc_fport = htons(5000);
    // Bound with a wildcard foreign end, the PCB is hashed under that. After the foreign fields
    // change, in_pcbrehash moves it so an exact look-up finds it.
    in_pcbrehash(late);
    EXPECT_EQ(Lookup("10.0.0.4", 5000, "10.0.0.1", 4000, 0), late);
}

TEST_F(Pcb, AConnectionsDatagramsReachOnlyItsOwnPcb)
{
    xtcpConnection a, b;
    a.number = 7;
    b.number = 8;
    inpcb* pcbA = Make(7);  // listening for anyone on 4000
    const sockaddr_in any = Endpoint("0.0.0.0", 4000);
    ASSERT_EQ(in_pcbbind(pcbA, &any, nullptr), 0);
    inpcb* pcbB = Make(8, "10.0.0.2", 5000);
    const sockaddr_in local = Endpoint("10.0.0.1", 4000);
    ASSERT_EQ(in_pcbbind(pcbB, &local, nullptr), 0);

    // in_pcblookup_conn takes the connection the datagram was read on as its last argument. The
    // cases below show a PCB is found only when its inp_conn matches that connection's number.
    const auto find = [&](const xtcpConnection* rcvif, const char* faddr) {
        return in_pcblookup_conn(&info_, Addr(faddr), htons(5000), Addr("10.0.0.1"), htons(4000), 1, rcvif);
    };
    EXPECT_EQ(find(&b, "10.0.0.2"), pcbB);
    // A datagram read on A's socket that names B's four values does not reach B: A's own
    // (listening) PCB takes it, as it would from any other peer.
    EXPECT_EQ(find(&a, "10.0.0.2"), pcbA);
    // pcbA listens for any peer on 4000, but it belongs to connection 7, so B's look-up does not
    // reach it.
    EXPECT_EQ(find(&b, "10.0.0.3"), nullptr) << "B has no PCB for another peer";
    // With no receiving connection nothing is returned, not even the exact match.
    EXPECT_EQ(find(nullptr, "10.0.0.2"), nullptr);
}

TEST_F(Pcb, DetachingTheLastPcbOfAPortFreesItsGroup)
{
    inpcb* one = Make(1, "10.0.0.2", 5000);
    inpcb* two = Make(2, "10.0.0.3", 5000);
    const sockaddr_in local = Endpoint("10.0.0.1", 4000);
    ASSERT_EQ(in_pcbbind(one, &local, nullptr), 0);
    ASSERT_EQ(in_pcbbind(two, &local, nullptr), 0);
    // Both PCBs share one port group for local port 4000.
    EXPECT_EQ(one->inp_phd, two->inp_phd);
    in_pcbdetach(one);
    // The detached PCB's four values no longer resolve, while the other PCB on the same port still
    // does.
    EXPECT_EQ(Lookup("10.0.0.2", 5000, "10.0.0.1", 4000, 0), nullptr);
    EXPECT_EQ(Lookup("10.0.0.3", 5000, "10.0.0.1", 4000, 0), two);
    EXPECT_EQ(info_.ipi_count, 1u);
    // The last one goes in TearDown, which checks that no port group is left.
}

TEST_F(Pcb, DetachingUnlinksTheSocketUnderItsLocks)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    xtcp::socket* so = soalloc(0);
    so->so_udpfd = fd;
    // With a socket, in_pcballoc links socket and PCB both ways and copies the socket's UDP
    // descriptor into inc_udpfd.
    ASSERT_EQ(in_pcballoc(so, &info_, "tcpinp"), 0);
    inpcb* inp = so->so_pcb;
    ASSERT_NE(inp, nullptr);
    EXPECT_EQ(inp->inp_socket, so);
    EXPECT_EQ(inp->inp_inc.inc_udpfd, fd);
    INP_LOCK(inp);  // detached while held, as the TCP layer does
    in_pcbdetach(inp);
    // Detaching clears the socket's so_pcb.
    EXPECT_EQ(so->so_pcb, nullptr);
    // sofree is called with accept_mtx and the receive buffer's mutex taken, in the same order as
    // ConnectionTest's TearDown.
    mtx_lock(&accept_mtx);
    mtx_lock(&so->so_rcv.sb_mtx);
    sofree(so);
}

TEST_F(Pcb, AcceptGetsAFreshAddressRecord)
{
    const in_addr address = Addr("192.0.2.7");
    // The port is passed already in network order and stored as given. The record is heap memory
    // that the caller frees with std::free.
    sockaddr_in* sin = in_sockaddr(htons(443), &address);
    ASSERT_NE(sin, nullptr);
    EXPECT_EQ(sin->sin_family, AF_INET);
    EXPECT_EQ(sin->sin_port, htons(443));
    EXPECT_EQ(sin->sin_addr.s_addr, address.s_addr);
    std::free(sin);
}
