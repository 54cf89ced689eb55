// A CRCTask without a connection whose dispatcher is fed the host's packets on the GUI
// thread (the test's main thread), with the recording controller and toolbar.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/fake_controller.h"
#include "../support/fake_toolbar.h"
#include "notice_packets.h"
#include "session/task/rc_task.h"
#include "session/channels/vchannel.h"

namespace session_test {

class NoticeTest : public ::testing::Test {
protected:
    using Strings = std::vector<std::string>;

    void SetUp() override
    {
        controller.parameters.m_nCommV = 3;
        controller.toolbar = &toolbar;
        task = std::make_unique<CRCTask>(&controller, CString());
    }
    // The packets in one frame on RCTL.
    void Feed(const std::string& packets)
    {
        std::string frame = packets;
        task->ReceivedData(kVChannelTagRCTL, frame.data(), static_cast<DWORD>(frame.size()));
    }
    // What the controller recorded of these kinds since the last call.
    Strings Take(const Strings& prefixes)
    {
        Strings lines = controller.Lines(prefixes);
        controller.ClearLines();
        return lines;
    }
    bool ProtocolError() { return !controller.Lines({"WriteLog Protocol error"}).empty(); }

    FakeController controller;
    FakeToolbar toolbar;
    std::unique_ptr<CRCTask> task;
};

// What a fresh session without a toolbar does with one frame on RCTL: whether it lives
// on, and what the controller recorded of these kinds.
struct FreshFeed {
    bool sessionOk;
    std::vector<std::string> lines;
};

inline FreshFeed FeedFreshTask(const std::string& packets, const std::vector<std::string>& prefixes)
{
    FakeController controller;
    controller.parameters.m_nCommV = 3;
    CRCTask task(&controller, CString());
    std::string frame = packets;
    task.ReceivedData(kVChannelTagRCTL, frame.data(), static_cast<DWORD>(frame.size()));
    return FreshFeed{task.IsSessionOk() != 0, controller.Lines(prefixes)};
}

}  // namespace session_test
