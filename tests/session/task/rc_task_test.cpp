// CRCTask against the recording controller, with the GLib loop of the GUI thread (the
// test's main thread) serving the session thread's messages: the message sequences of
// the ways a session goes, the start held back by the connect options, the host's
// broken framing, connection log lines, and Kill from each place the session thread
// can wait.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../transport/loopback.h"
#include "../support/rc_task_fixture.h"
#include "session/task/rc_packet.h"

namespace {

using namespace session_test;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

TEST_F(RcTaskTest, Version2ConnectsNothingAndEndsAtOnce)
{
    controller.parameters.m_nCommV = 2;
    MakeTask();
    EXPECT_EQ(task->Create(), 1);
    ASSERT_TRUE(RunUntilRecorded("WarnParent"));
    EXPECT_EQ(DestroyTask() < 2s, true);
    const Lines expected = {"Create", "Startup", Msg("SetCaption", 14), Msg("SetTitle", 186), Msg("SetTitle", 8),
                            Msg("SetCaption", 413), "Disconnected", "WarnParent", "DropConnection 1", "DestroyWindows"};
    EXPECT_EQ(controller.Lines(kDialogMessages), expected);
    const Lines banner = {"WriteLog Product " + controller.Msg(473), "WriteLog (c) the makers",
                          "WriteLog " + controller.Msg(355) + " 7.2."};
    EXPECT_EQ(controller.Lines({"WriteLog"}), banner);
    // The end of the session greys the dialog with the disconnected texts.
    EXPECT_EQ(controller.Lines({"Dialog."}), Lines({Msg("Dialog.SetCaption", 413), Msg("Dialog.SetTitle", 8)}));
}

TEST_F(RcTaskTest, UnsupportedVersionsAreRefusedWithTheFixedText)
{
    for (int version : {0, 5, -1}) {
        SCOPED_TRACE(version);
        FakeController fresh;
        fresh.parameters.m_nCommV = version;
        CRCTask versionTask(&fresh, CString());
        versionTask.Create();
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return fresh.Has("WarnParent"); }));
        EXPECT_TRUE(fresh.Has("WriteLog The host computer is running an unsupported version of Kestrelmoorworks. "
                              "Please make sure you are running the latest version of ZORoriruz."));
        EXPECT_FALSE(fresh.Has("ConnectSocket"));
        EXPECT_TRUE(fresh.Has("SetTitle " + fresh.Msg(8)));
    }
}

TEST_F(RcTaskTest, AFailedConnectEndsWithTheDisconnectedTexts)
{
    controller.parameters.m_nCommV = 3;
    MakeTask();
    task->Create();
    ASSERT_TRUE(RunUntilRecorded("WarnParent"));
    const Lines expected = {"Create", "Startup", Msg("SetCaption", 14), Msg("SetTitle", 186), "ConnectSocket",
                            Msg("SetTitle", 8), Msg("SetCaption", 413), "Disconnected", "WarnParent"};
    EXPECT_EQ(controller.Lines(kDialogMessages), expected);
}

TEST_F(RcTaskTest, AConnectedSessionRunsUntilThePeerEndsIt)
{
    for (int autoClose : {1, 0}) {
        SCOPED_TRACE(autoClose);
        FakeController fresh;
        fresh.parameters.m_nCommV = 4;
        fresh.autoClose = autoClose;
        SocketPair peer(&fresh);
        ASSERT_TRUE(peer.ok());
        const int fd = peer.socket()->GetSocket();
        fresh.connect = [&peer] { return peer.release(); };
        std::thread hostSide([&peer] { AnswerHandshake(peer.peer); });
        auto session = std::make_unique<CRCTask>(&fresh, CString());
        session->Create();
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return fresh.Has("SetState 2"); }));
        hostSide.join();
        EXPECT_EQ(session->GetState(), CRCTask::kStateRunning);
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        EXPECT_EQ(noDelay, 1);

        // Frames are consumed; then the host closes.
        ASSERT_TRUE(peer.Write(Frame(kVChannelTagRCTL, Pattern(100)) + Frame(1, Control(kVChannelKeepAlive, 8))));
        peer.ClosePeer();
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return fresh.Has("WarnParent"); }));
        EXPECT_TRUE(km_test::RunLoopUntil([&] { return session->GetState() == CRCTask::kStateEnded; }));
        session.reset();

        Lines expected = {"Create",
                          "Startup",
                          "SetCaption " + fresh.Msg(14),
                          "SetTitle " + fresh.Msg(186),
                          "ConnectSocket",
                          "SetCaption " + fresh.Msg(427),
                          "SetTitle " + fresh.Msg(159),
                          "SetButtonText " + fresh.Msg(459),
                          "SetState 2"};
        if (autoClose)
            expected.push_back("Hide");
        for (const std::string& line : {"SetTitle " + fresh.Msg(8), "SetCaption " + fresh.Msg(413),
                                        std::string("Disconnected"), std::string("WarnParent"),
                                        std::string("DropConnection 1"), std::string("DestroyWindows")})
            expected.push_back(line);
        EXPECT_EQ(fresh.Lines(kDialogMessages), expected);
    }
}

TEST_F(RcTaskTest, TheSessionWaitsForTheConnectOptionsWhenTheDialogAsks)
{
    controller.parameters.m_nCommV = 2;
    controller.askForOptions = true;
    MakeTask();
    EXPECT_EQ(task->Create(), 1);
    km_test::RunLoopFor(300);
    EXPECT_EQ(controller.Lines(kDialogMessages), Lines({"Create"}));

    task->StartUp();
    ASSERT_TRUE(RunUntilRecorded("WarnParent"));
    EXPECT_EQ(controller.Lines(kDialogMessages),
              Lines({"Create", "Startup", Msg("SetCaption", 14), Msg("SetTitle", 186), Msg("SetTitle", 8),
                     Msg("SetCaption", 413), "Disconnected", "WarnParent"}));
}

TEST_F(RcTaskTest, BrokenFramingEndsTheSessionWithProtocolError)
{
    ASSERT_NO_FATAL_FAILURE(StartConnectedSession());
    ASSERT_TRUE(wire->Write(U32(kVChannelTagRCTL) + U32(kVChannelMaxFrameData + 1) + Pattern(100)));
    ASSERT_TRUE(RunUntilRecorded("WarnParent"));
    EXPECT_TRUE(controller.Has("WriteLog Protocol error"));
    EXPECT_TRUE(PeerSeesClose(wire->peer));
}

TEST_F(RcTaskTest, ConnectionLogLinesKeepTheirCharacters)
{
    controller.parameters.m_nCommV = 2;
    MakeTask();
    const wchar_t* text = L"Verbunden mit Zürich \u2713 \u65E5\u672C \U0001F600";
    char path[] = "/tmp/km-connlog-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(file, 1);
    task->ConnLog(text);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::string printed(4096, '\0');
    printed.resize(static_cast<size_t>(std::max<ssize_t>(::pread(file, printed.data(), printed.size(), 0), 0)));
    ::close(file);
    ::unlink(path);
    EXPECT_EQ(printed, Utf8(text) + "\n");
    EXPECT_TRUE(controller.Has("WriteLog " + Utf8(text)));
}

// ---- Kill: bounded from every place the session thread can wait ----

TEST_F(RcTaskTest, KillReturnsWhileTheSessionThreadWaitsForADelivery)
{
    controller.parameters.m_nCommV = 2;
    MakeTask();
    task->Create();
    // The loop does not run: the session thread's first message waits for this thread.
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(DestroyTask(), 2s);
    km_test::RunLoopFor(100);
    EXPECT_FALSE(controller.Has(Msg("SetCaption", 14)));
    EXPECT_TRUE(controller.Has("DestroyWindows"));
}

TEST_F(RcTaskTest, KillAbandonsAConnectInProgress)
{
    controller.parameters.m_nCommV = 3;
    controller.connect = [this] {
        controller.WaitForDrop(20000);
        return nullptr;
    };
    MakeTask();
    task->Create();
    ASSERT_TRUE(RunUntilRecorded("ConnectSocket"));
    EXPECT_LT(DestroyTask(), 2s);
    EXPECT_TRUE(controller.Has("DropConnection 1"));
}

TEST_F(RcTaskTest, KillClosesAConnectionThatArrivesAfterIt)
{
    controller.parameters.m_nCommV = 3;
    wire = std::make_unique<SocketPair>(&controller);
    ASSERT_TRUE(wire->ok());
    controller.connect = [this] {
        controller.WaitForDrop(20000);
        std::this_thread::sleep_for(200ms);
        return wire->release();
    };
    MakeTask();
    task->Create();
    ASSERT_TRUE(RunUntilRecorded("ConnectSocket"));
    EXPECT_LT(DestroyTask(), 2s);
    EXPECT_TRUE(PeerSeesClose(wire->peer));
    EXPECT_FALSE(controller.Has("SetState 2"));
}

TEST_F(RcTaskTest, KillEndsTheContextsOwnConnectToASilentHost)
{
    // A listener that never answers the TLS handshake: the connect waits in it.
    int port = 0;
    const int listener = transport_test::ListenLoopback(4, &port);
    ASSERT_GE(listener, 0);
    controller.SetParameter(L"http.host", L"127.0.0.1");
    controller.SetParameter(L"http.port", std::to_wstring(port).c_str());
    controller.SetParameter(L"sslok", L"1");
    controller.parameters.m_nCommV = 3;
    controller.connect = [this] { return controller.CKMContext::ConnectSocket(); };
    MakeTask();
    task->Create();
    ASSERT_TRUE(RunUntilRecorded("ConnectSocket"));
    km_test::RunLoopFor(300);
    EXPECT_LT(DestroyTask(), 2s);
    ::close(listener);
}

TEST_F(RcTaskTest, KillEndsTheReceiveLoop)
{
    ASSERT_NO_FATAL_FAILURE(StartConnectedSession());
    // The client's clipboard wish of the session's start, read before the end: the
    // multiplexer sends the control channel's events ahead of a clipboard frame still
    // queued, so a wish not yet on the wire would come after them.
    WireFrame frame;
    ASSERT_TRUE(ReadFrame(wire->peer, frame));
    EXPECT_EQ(frame.tag, kVChannelTagCLIP);
    EXPECT_EQ(frame.data, U32(kPacketWANTAUTOCLIPBOARD) + U32(12) + U32(0x10000));
    EXPECT_LT(DestroyTask(), 2s);
    // The focus given up with the captured input and the closing special event once
    // (the session's end finds it ended), perhaps in one frame; then the stream closes.
    std::string events;
    for (const WireFrame& rctl : ReadFramesTotalling(wire->peer, 24)) {
        EXPECT_EQ(rctl.tag, kVChannelTagRCTL);
        events += rctl.data;
    }
    EXPECT_EQ(events, U32(kPacketSPECIALEVENT) + U32(12) + U32(kSpecialEventFocusLost) + U32(kPacketSPECIALEVENT) +
                          U32(12) + U32(kSpecialEventClosing));
    EXPECT_TRUE(PeerSeesClose(wire->peer));
    // The end of the session could not reach the closed listener.
    EXPECT_FALSE(controller.Has("WarnParent"));
    EXPECT_TRUE(controller.Has("DestroyWindows"));
}

}  // namespace
