// The xtcp interface under test: the stack started through xtcpInit (on the real clock,
// or on a manual one that the test steps), loopback UDP sockets for its connections,
// and the Python segment peer as the other end.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../peer_process.h"
#include "../ip/ip_test_fixture.h"
#include "../segment_view.h"
#include "../stack_test_support.h"
#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/timer_thread.h"

namespace stacktest {

// The segment peer process; answering as a simple TCP peer with --answer.
class SegPeer {
public:
    explicit SegPeer(const std::vector<std::string>& options)
        : process_(Arguments(options), true)
    {
        const std::string line = process_.WaitForLine("SEGPEER LISTENING", mmtest::kPeerLineWaitMs);
        if (!line.empty())
            port_ = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(' ') + 1)));
    }
    uint16_t port() const { return port_; }
    // The fields of the next received segment, or an empty map after timeoutMs (by
    // default a bound only a fault reaches: a check that nothing comes gives its own).
    std::map<std::string, std::string> NextRecv(int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        const std::string line = process_.WaitForLine("RECV ", timeoutMs);
        return line.empty() ? std::map<std::string, std::string>{} : LineFields(line);
    }
    bool Command(const std::string& line) { return process_.WriteLine(line); }

private:
    static std::vector<std::string> Arguments(const std::vector<std::string>& options)
    {
        std::vector<std::string> a = {KM_PYTHON, std::string(KM_SOURCE_DIR) + "/tools/segpeer/main.py", "serve"};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
    mmtest::PeerProcess process_;
    uint16_t port_ = 0;
};

inline int OpenDescriptors()
{
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++count;
        closedir(d);
    }
    return count;
}

inline sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

class XtcpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        xtcpCleanup();
        xtcp::xtcp_set_tick_source(nullptr);
        EXPECT_EQ(xtcp::mbuf_inuse(), 0) << "mbufs left in use";
    }

    void StartStack(bool manualClock = false)
    {
        if (manualClock) {
            auto source = std::make_unique<xtcp::ManualTickSource>();
            clock_ = source.get();
            xtcp::xtcp_set_tick_source(std::move(source));
        }
        ASSERT_EQ(xtcpInit(), 1);
    }

    // Lets the manual clock run n ticks with no connection open (a stack that has been
    // up for a while: a segment sent at tick 0 is never timed).
    void AdvanceIdle(int n)
    {
        xtcp::incrementTimerRefs();
        xtcp::xtcp_timer_signal();
        ASSERT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs));
        ASSERT_EQ(clock_->Advance(n), n);
        xtcp::decrementTimerRefs();
    }

    // An active open over a new loopback UDP socket toward 127.0.0.1:port; the handle
    // or the failure.
    int ConnectTo(uint16_t port, int timeoutMs = 20000, sockaddr_in* localOut = nullptr)
    {
        sockaddr_in local{};
        const int fd = LoopbackUdp(&local);
        sockaddr_in remote = Loopback(port);
        if (localOut)
            *localOut = local;
        return xtcpConnect(static_cast<unsigned>(fd), &local, &remote, timeoutMs);
    }

    DebugCapture log_;
    xtcp::ManualTickSource* clock_ = nullptr;
};

}  // namespace stacktest
