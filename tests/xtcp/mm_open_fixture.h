// The fixture of the MM_open tests: a mediator socket on loopback and the datagrams
// the scripted server and peer send.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "mm_test_support.h"

namespace mmtest {

inline constexpr uint32_t kCid = 77;

class MmOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(mediator_.fd(), 0);
        UseServer(3000);
    }

    void UseServer(unsigned timeoutMs)
    {
        ASSERT_EQ(MM_useServer(&ctx_, "127.0.0.1", mediator_.port(), timeoutMs), 0);
    }

    // Waits for the client's MMCONNECT and returns the address it came from.
    sockaddr_in Registration(Bytes* datagram = nullptr)
    {
        Bytes d;
        sockaddr_in from{};
        EXPECT_TRUE(mediator_.ReceiveType(17, &d, &from)) << "no MMCONNECT";
        if (datagram)
            *datagram = d;
        return from;
    }

    Bytes Dg(size_t size, uint16_t type) const { return Make(size, type, sid_, kCid); }

    Bytes OpenRequestFor(const UdpSocket& peer, uint16_t step = 0, uint16_t count = 1, uint16_t type = 12) const
    {
        return OpenRequest(type, sid_, kCid, peer.address().sin_addr.s_addr, peer.port(), step, count);
    }

    Bytes WithEndpoint(uint16_t type, const sockaddr_in& endpoint) const
    {
        Bytes d = Dg(32, type);
        PutEndpoint(d, 24, endpoint.sin_addr.s_addr, ntohs(endpoint.sin_port));
        return d;
    }

    Bytes TcpRequest(uint16_t type, const char* address, uint16_t port, uint16_t waitMs) const
    {
        Bytes d = Dg(36, type);
        PutEndpoint(d, 24, inet_addr(address), port);
        PutU16LE(d, 32, waitMs);
        return d;
    }

    // Waits until the client has handled every datagram the mediator sent it so far: it
    // answers a test request sent after them (at a socket of its own), in order.
    bool Handled(const sockaddr_in& client)
    {
        UdpSocket target;
        Bytes request = Dg(28 + 8, 8);
        PutU16LE(request, 24, 1);
        PutEndpoint(request, 28, target.address().sin_addr.s_addr, target.port());
        mediator_.SendTo(request, client);
        Bytes answer;
        return target.ReceiveType(9, &answer);
    }

    // Lets the client begin the rendezvous (a later failure is then reported).
    void BeginWithNoPorts(const sockaddr_in& client)
    {
        UdpSocket nobody;
        mediator_.SendTo(OpenRequestFor(nobody, 0, 0), client);
    }

    void ExpectResult(uint32_t code)
    {
        Bytes d;
        ASSERT_TRUE(mediator_.ReceiveType(21, &d)) << "no MMRESULT";
        ASSERT_EQ(d.size(), 28u);
        EXPECT_EQ(GetU32LE(d, 24), code);
    }

    void ExpectTcpAnswer(uint16_t type, uint8_t value)
    {
        Bytes d;
        ASSERT_TRUE(mediator_.ReceiveType(type, &d)) << "no answer of type " << type;
        ASSERT_EQ(d.size(), 28u);
        EXPECT_EQ(d[24], value);
        EXPECT_EQ(0, std::memcmp(&d[4], sid_.data(), 16));
    }

    MM_Context ctx_{};
    Bytes sid_ = SessionId();
    UdpSocket mediator_;
};


}  // namespace mmtest
