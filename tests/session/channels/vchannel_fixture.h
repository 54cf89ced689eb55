// A multiplexer over a loopback connection whose host end the test drives, with the
// received frames of every channel recorded.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/kmc_exception.h"
#include "../support/channel_wire.h"
#include "session/channels/vchannel.h"
#include "transport/kmc_context.h"

namespace session_test {

// What the receive callbacks got, per tag.
class ReceivedData {
public:
    static void Callback(DWORD tag, void* data, DWORD length, void* self)
    {
        auto* received = static_cast<ReceivedData*>(self);
        std::lock_guard<std::mutex> hold(received->m_lock);
        received->m_data[tag].append(static_cast<const char*>(data), length);
        received->m_changed.notify_all();
    }
    std::string Of(DWORD tag)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_data[tag];
    }
    // Waits until the tag's data is at least size bytes long (five seconds at most).
    bool WaitFor(DWORD tag, size_t size)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(5), [&] { return m_data[tag].size() >= size; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<DWORD, std::string> m_data;
};

// True when nothing arrives from the client within ms milliseconds.
inline bool PeerSilentFor(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

class VChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKMCException::ClearException();
        ASSERT_TRUE(wire.ok());
    }
    void TearDown() override
    {
        channel.reset();
        CKMCException::ClearException();
    }
    void Make(int withSender) { channel = std::make_unique<CVChannel>(wire.socket(), withSender); }
    // The session's channels, priorities and rings, in its order.
    void RegisterSessionChannels(DWORD crsrRing = 65536)
    {
        ASSERT_TRUE(channel->RegisterChannel(kVChannelTagRCTL, ReceivedData::Callback, &received, 6, 65536));
        ASSERT_TRUE(channel->RegisterChannel(kVChannelTagCRSR, ReceivedData::Callback, &received, 8, crsrRing));
        ASSERT_TRUE(channel->RegisterChannel(kVChannelTagPRNT, ReceivedData::Callback, &received, 1, 65536));
        ASSERT_TRUE(channel->RegisterChannel(kVChannelTagCLIP, ReceivedData::Callback, &received, 1, 65536));
        ASSERT_TRUE(channel->RegisterChannel(kVChannelTagPROG, ReceivedData::Callback, &received, 6, 65536));
    }

    CKMContext context;
    SocketPair wire{&context};
    ReceivedData received;
    std::unique_ptr<CVChannel> channel;
};

}  // namespace session_test
