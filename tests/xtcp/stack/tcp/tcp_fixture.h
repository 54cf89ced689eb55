// The TCP layer under test without the interface: the stack started (on a manual clock
// that runs only when a test holds it), a connection record with its socket, PCB and
// control block over a loopback UDP socket, a second UDP socket as the peer that
// receives what the connection sends, and segments handed to input on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <memory>
#include <vector>

#include "../ip/ip_test_fixture.h"
#include "../segment_view.h"
#include "support/waits.h"
#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/timer_thread.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/tcp/tcp_timer.h"
#include "xtcp/stack/tcp/tcp_usrreq.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace stacktest {

// A segment toward the connection, built field by field.
struct SegmentSpec {
    uint32_t seq = 0;
    uint32_t ack = 0;
    uint8_t flags = 0x10;
    uint16_t win = 65535;
    std::vector<uint8_t> options;  // a multiple of 4 bytes
    std::vector<uint8_t> data;
    int dataOffset = 0;  // the header length field in bytes; 0: 20 plus the options
};

class TcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto source = std::make_unique<xtcp::ManualTickSource>();
        clock_ = source.get();
        xtcp::xtcp_set_tick_source(std::move(source));
        ASSERT_EQ(xtcpInit(), 1);
        peer_ = LoopbackUdp(&peerAddress_);
        MakeConnection();
    }

    void TearDown() override
    {
        Release();
        DropConnection();
        close(peer_);
        xtcpCleanup();
        xtcp::xtcp_set_tick_source(nullptr);
        EXPECT_EQ(xtcp::mbuf_inuse(), 0) << "mbufs left in use";
    }

    // A fresh connection record, socket, PCB and control block (the old one dropped).
    void MakeConnection()
    {
        if (conn_)
            DropConnection();
        udp_ = LoopbackUdp(&udpAddress_);
        conn_ = new xtcp::xtcpConnection;
        conn_->number = 900000 + ++made_;
        conn_->remote = peerAddress_;
        conn_->local = udpAddress_;
        ASSERT_EQ(xtcp::socreate(AF_INET, &so_, SOCK_STREAM, IPPROTO_TCP, nullptr, nullptr, static_cast<unsigned>(udp_),
                                 conn_),
                  0);
        conn_->so = so_;
        inp_ = so_->so_pcb;
        tp_ = xtcp::intotcpcb(inp_);
    }

    void DropConnection()
    {
        if (!conn_)
            return;
        xtcp::INP_INFO_WLOCK(&xtcp::tcbinfo);
        if (xtcp::inpcb* inp = so_->so_pcb) {
            xtcp::INP_LOCK(inp);
            if (xtcp::tcpcb* tp = xtcp::intotcpcb(inp))
                xtcp::tcp_close(tp);
            else
                xtcp::in_pcbdetach(inp);
        }
        xtcp::INP_INFO_WUNLOCK(&xtcp::tcbinfo);
        xtcp::mtx_lock(&xtcp::accept_mtx);
        xtcp::mtx_lock(&so_->so_rcv.sb_mtx);
        xtcp::sofree(so_);
        delete conn_;
        conn_ = nullptr;
        so_ = nullptr;
        inp_ = nullptr;
        tp_ = nullptr;
    }

    // Runs f with the TCP layer's global mutex and the PCB's held. When f closes the
    // connection, the PCB (and its mutex) are gone afterwards.
    void Locked(const std::function<void()>& f)
    {
        xtcp::inpcb* inp = inp_;
        xtcp::INP_INFO_WLOCK(&xtcp::tcbinfo);
        xtcp::INP_LOCK(inp);
        f();
        if (so_->so_pcb == inp) {
            xtcp::INP_UNLOCK(inp);
        } else {
            inp_ = nullptr;
            tp_ = nullptr;
        }
        xtcp::INP_INFO_WUNLOCK(&xtcp::tcbinfo);
    }

    // The connection as after a handshake: both ends bound, ESTABLISHED, our next
    // sequence ours, the peer's next theirs, the peer's window and our MSS as given.
    void Establish(uint32_t ours = 1000, uint32_t theirs = 5000, unsigned long window = 65535, unsigned maxseg = 1000)
    {
        Locked([&] {
            inp_->inp_inc.inc_faddr = peerAddress_.sin_addr;
            inp_->inp_inc.inc_fport = peerAddress_.sin_port;
            ASSERT_EQ(xtcp::in_pcbbind(inp_, &udpAddress_, nullptr), 0);
            tp_->t_state = xtcp::TCPS_ESTABLISHED;
            tp_->iss = ours - 1;
            tp_->snd_una = tp_->snd_nxt = tp_->snd_max = tp_->snd_up = tp_->snd_recover = ours;
            tp_->snd_wl1 = theirs - 1;
            tp_->snd_wl2 = ours;
            tp_->irs = theirs - 1;
            tp_->rcv_nxt = tp_->rcv_up = tp_->last_ack_sent = theirs;
            tp_->rcv_adv = theirs + 65535;  // the window the handshake advertised
            tp_->snd_wnd = tp_->max_sndwnd = window;
            tp_->snd_cwnd = 10 * maxseg;
            tp_->t_maxseg = tp_->t_maxopd = maxseg;
            tp_->t_flags &= ~(xtcp::TF_REQ_TSTMP | xtcp::TF_REQ_SCALE);
        });
        xtcp::soisconnected(so_);
    }

    // Queues data on the send buffer and lets output decide.
    int Send(const std::vector<uint8_t>& data, int flags = 0)
    {
        xtcp::mbuf* m = xtcp::m_devget(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
                                       nullptr);
        return xtcp::tcp_usr_send(so_, flags, m, nullptr, nullptr);
    }

    int Output()
    {
        int result = 0;
        Locked([&] { result = xtcp::tcp_output(tp_); });
        return result;
    }

    // The next segment the connection sent, or an invalid view after timeoutMs.
    SegmentView Next(int timeoutMs = 1000) { return ViewSegment(ReceiveDatagram(peer_, timeoutMs)); }
    bool NothingSent(int waitMs = 100) { return ReceiveDatagram(peer_, waitMs).empty(); }

    // Hands a segment from the peer to TCP input on this thread, as the receiver would.
    void Input(const SegmentSpec& s)
    {
        std::vector<uint8_t> d(40 + s.options.size() + s.data.size(), 0);
        d[0] = 0x45;
        Put16(d, 2, static_cast<uint16_t>(d.size()));
        d[8] = 64;
        d[9] = 6;
        std::memcpy(&d[12], &peerAddress_.sin_addr.s_addr, 4);
        std::memcpy(&d[16], &udpAddress_.sin_addr.s_addr, 4);
        std::memcpy(&d[20], &peerAddress_.sin_port, 2);
        std::memcpy(&d[22], &udpAddress_.sin_port, 2);
        Put32(d, 24, s.seq);
        Put32(d, 28, s.ack);
        const size_t offset = s.dataOffset ? static_cast<size_t>(s.dataOffset) : 20 + s.options.size();
        d[32] = static_cast<uint8_t>(offset / 4 << 4);
        d[33] = s.flags;
        Put16(d, 34, s.win);
        std::copy(s.options.begin(), s.options.end(), d.begin() + 40);
        std::copy(s.data.begin(), s.data.end(), d.begin() + 40 + static_cast<long>(s.options.size()));
        // Unmarked with checksum 0: the receive filter takes it unchecked.
        xtcp::mbuf* m = xtcp::m_devget(reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0, conn_);
        ASSERT_NE(m, nullptr);
        xtcp::ip_input(m);
    }

    // The timer thread ticks while the test holds a reference.
    void Hold()
    {
        if (held_)
            return;
        xtcp::incrementTimerRefs();
        xtcp::xtcp_timer_signal();
        held_ = true;
        ASSERT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs));
    }
    void Release()
    {
        if (held_)
            xtcp::decrementTimerRefs();
        held_ = false;
    }
    void Advance(int n)
    {
        Hold();
        ASSERT_EQ(clock_->Advance(n), n);
    }

    // Ticks until the callout is due (0 when it is not armed).
    static int DueIn(const xtcp::callout& c)
    {
        return xtcp::callout_pending(&c) ? c.c_time - xtcp::ticks.load() : 0;
    }

    int Error()
    {
        xtcp::MtxLocker hold(&so_->so_rcv.sb_mtx);
        return so_->so_error;
    }

    xtcp::ManualTickSource* clock_ = nullptr;
    bool held_ = false;
    int made_ = 0;
    int peer_ = -1;
    int udp_ = -1;
    sockaddr_in peerAddress_{};
    sockaddr_in udpAddress_{};
    xtcp::xtcpConnection* conn_ = nullptr;
    xtcp::socket* so_ = nullptr;
    xtcp::inpcb* inp_ = nullptr;
    xtcp::tcpcb* tp_ = nullptr;
};

// A SACK option reporting the blocks [start, end), padded with two NOPs in front.
inline std::vector<uint8_t> SackOption(const std::vector<std::pair<uint32_t, uint32_t>>& blocks)
{
    std::vector<uint8_t> o = {1, 1, 5, static_cast<uint8_t>(2 + 8 * blocks.size())};
    for (const auto& [start, end] : blocks) {
        for (const uint32_t v : {start, end}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                o.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    return o;
}

}  // namespace stacktest
