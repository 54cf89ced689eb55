// A CRCTask against the recording controller, with the GLib loop of the GUI thread (the
// test's main thread) serving the session thread's messages, and a loopback peer that
// plays the host: it answers the handshake on a thread of its own while the loop runs.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "channel_wire.h"
#include "fake_controller.h"
#include "session/task/rc_task.h"
#include "support/gui_loop.h"

namespace session_test {

// What a session tells the dialog, in order (the dialog log and the dialog's own calls
// are looked at apart).
inline const std::vector<std::string> kDialogMessages = {
    "Create", "Startup", "SetCaption", "SetTitle", "SetButtonText", "SetState", "Hide", "Disconnected", "WarnParent",
    "ConnectSocket", "DropConnection", "DestroyWindows"};

// True when the peer sees the connection closed within five seconds (bytes that come
// first are dropped).
inline bool PeerSeesClose(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

class RcTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKMCException::ClearException();
        controller.parameters.m_strMsgVersion = L"7.2";
        controller.parameters.m_strCopyright = L"(c) the makers";
        controller.m_strProductName = L"Product";
    }
    void TearDown() override
    {
        DestroyTask();
        JoinHost();
        CKMCException::ClearException();
    }
    // Ends the session and readies the controller for another one (the end of a
    // session closes its listener to worker threads).
    void NextSession()
    {
        DestroyTask();
        JoinHost();
        controller.ClearLines();
        controller.reopenToWorkers();
    }
    void MakeTask()
    {
        task = std::make_unique<CRCTask>(&controller, CString());
        controller.task = task.get();
    }
    // Deletes the task as the controller does; returns how long that took.
    std::chrono::milliseconds DestroyTask()
    {
        const auto start = std::chrono::steady_clock::now();
        controller.task = nullptr;
        task.reset();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    bool RunUntilRecorded(const std::string& line, int timeoutMs = km_test::kProcessWaitMs)
    {
        return km_test::RunLoopUntil([&] { return controller.Has(line); }, timeoutMs);
    }
    // The session's connection is one end of a loopback pair.
    void ConnectToPeer()
    {
        wire = std::make_unique<SocketPair>(&controller);
        ASSERT_TRUE(wire->ok());
        clientSocket = wire->socket();
        clientFd = clientSocket->GetSocket();
        controller.connect = [this] { return wire->release(); };
    }
    // The peer answers the handshake with the replies, on a thread of its own; the
    // client's second text lands in secondText.
    void AnswerHandshakeWith(const std::string& replies)
    {
        hostAnswered = false;
        host = std::thread([this, replies] {
            secondText = AnswerHandshake(wire->peer, replies);
            hostAnswered = true;
        });
    }
    // Joins the peer's thread once it has answered, the loop serving the session thread
    // meanwhile.
    void JoinHost()
    {
        if (!host.joinable())
            return;
        km_test::RunLoopUntil([this] { return hostAnswered.load(); });
        host.join();
    }
    // A version-3 session over the loopback pair whose host answers the handshake with
    // the replies; the loop runs until the controller has recorded `until`.
    void StartSessionWith(const std::string& replies, const std::string& until)
    {
        controller.parameters.m_nCommV = 3;
        ASSERT_NO_FATAL_FAILURE(ConnectToPeer());
        AnswerHandshakeWith(replies);
        MakeTask();
        task->Create();
        ASSERT_TRUE(RunUntilRecorded(until));
    }
    // A session whose host accepts it, up to its ready state.
    void StartConnectedSession()
    {
        ASSERT_NO_FATAL_FAILURE(StartSessionWith("OK\n\n\n", "SetState 2"));
        JoinHost();
    }
    // A session whose handshake ends with the replies (no "OK"), run to its end.
    void RunRefusedSession(const std::string& replies)
    {
        ASSERT_NO_FATAL_FAILURE(StartSessionWith(replies, "WarnParent"));
        JoinHost();
    }
    std::string Msg(const char* prefix, int id) { return std::string(prefix) + " " + controller.Msg(id); }

    FakeController controller;
    std::unique_ptr<SocketPair> wire;
    // The session's socket (the task owns it once connected).
    CKMCSocket* clientSocket = nullptr;
    int clientFd = -1;
    std::thread host;
    std::atomic<bool> hostAnswered{false};
    std::string secondText;
    std::unique_ptr<CRCTask> task;
};

}  // namespace session_test
