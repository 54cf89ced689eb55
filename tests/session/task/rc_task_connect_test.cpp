// CRCTask's connection against a loopback peer that plays the host's handshake: what
// an accepted session sets up, what the page's requested screen and quality make of the
// second text, a refusal with the host's texts and redirect, and Kill while the host
// keeps the handshake waiting.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../support/rc_task_fixture.h"

namespace {

using namespace session_test;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// An accepted version-3 handshake: after the host's texts the task reaches state 2, and its
// receive timeout on the client socket replaces the 7000 ms set beforehand.
TEST_F(RcTaskTest, AnAcceptedSessionGetsItsTimeOutTakeoverAndIdentityIcon)
{
    controller.parameters.m_nCommV = 3;
    ASSERT_NO_FATAL_FAILURE(ConnectToPeer());
    const DWORD before = 7000;
    // Setting a known 7000 ms first shows that the 20000 checked below was set by the session and
    // is not the socket's default.
    clientSocket->SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&before), 4);
    AnswerHandshakeWith("MSG\nPlease wait\n\nOK\nWelcome\n\n");
    MakeTask();
    task->Create();
    ASSERT_TRUE(RunUntilRecorded("SetState 2"));
    JoinHost();
    EXPECT_EQ(secondText, "0\n7.2\n\n");
    EXPECT_EQ(clientSocket->GetRecvTimeout(), 20000u);
    // std::search needs these lines to appear together and in this order, so other lines may come
    // before or after them but not between them.
    const Lines handshake = {"WriteLog " + controller.Msg(219), "WriteLog ", "WriteLog Please wait",
                             "WriteLog " + controller.Msg(258), "WriteLog Welcome", "TryP2P",
                             "WriteLog " + controller.Msg(83), "Dialog.Icon 3 1 1"};
    // Only WriteLog, TryP2P and Dialog.Icon lines are kept, so that other controller calls cannot
    // split the sequence.
    const Lines seen = controller.Lines({"WriteLog", "TryP2P", "Dialog.Icon"});
    EXPECT_NE(std::search(seen.begin(), seen.end(), handshake.begin(), handshake.end()), seen.end())
        << ::testing::PrintToString(seen);
}

TEST_F(RcTaskTest, ThePagesScreenAndQualityShapeTheSecondText)
{
    struct Case {
        const wchar_t* res;
        const wchar_t* bits;
        int quality;
        std::string screenLine;  // "" when none is sent
        std::string qualityLine;
    };
    // A width with no height still sends a line with 0 for the height, and "wide", which has no x,
    // sends none; quality modes 0 to 4 map to AUTO, LOW, HIGH, MEDIUM and DIALUP.
    const Case cases[] = {
        {L"800x600", L"16 bits", 0, "OPTION:REQSCREEN:800:600:16", "OPTION:DEFAULTQUALITY:AUTO"},
        // The depth is the number before the first blank: "32" alone gives none.
        {L"", L"32", 2, "", "OPTION:DEFAULTQUALITY:HIGH"},
        {L"800x600", L"32", 4, "OPTION:REQSCREEN:800:600:0", "OPTION:DEFAULTQUALITY:DIALUP"},
        {L"1024x", L"", 1, "OPTION:REQSCREEN:1024:0:0", "OPTION:DEFAULTQUALITY:LOW"},
        {L"wide", L"bits 8", 3, "", "OPTION:DEFAULTQUALITY:MEDIUM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.res) + " / " + Utf8(c.bits));
        NextSession();
        controller.parameters.m_nSupportsOptions = 1;
        controller.parameters.m_strScreenRes = c.res;
        controller.parameters.m_strScreenBits = c.bits;
        controller.parameters.m_nQualityMode = c.quality;
        ASSERT_NO_FATAL_FAILURE(RunRefusedSession("FAIL\n\n\n"));
        // The screen option must be missing exactly when the case expects none.
        EXPECT_EQ(secondText.find("OPTION:REQSCREEN") != std::string::npos, !c.screenLine.empty());
        if (!c.screenLine.empty()) {
            // The screen line must be followed directly by the remote-print option, which fixes
            // where it sits in the text.
            EXPECT_NE(secondText.find("\n" + c.screenLine + "\nOPTION:REMOTEPRINT\n"), std::string::npos) << secondText;
        }
        EXPECT_NE(secondText.find("\n" + c.qualityLine + "\n"), std::string::npos) << secondText;
    }
}

TEST_F(RcTaskTest, ARefusalLogsTheHostsTextsAndFollowsOnlyAWebRedirect)
{
    // A web address goes to SetLocation with target _top, while the javascript: address in the
    // second session leads to no SetLocation at all.
    ASSERT_NO_FATAL_FAILURE(RunRefusedSession("REDIRECT\nhttps://portal.example/busy\n\nFAIL\nAll seats taken\n\n"));
    EXPECT_TRUE(controller.Has("WriteLog " + controller.Msg(365)));
    EXPECT_TRUE(controller.Has("WriteLog All seats taken"));
    EXPECT_EQ(controller.Lines({"SetLocation"}), Lines({"SetLocation https://portal.example/busy _top []"}));
    // A refused session never reaches TryP2P.
    EXPECT_FALSE(controller.Has("TryP2P"));
    EXPECT_TRUE(controller.Has(Msg("SetTitle", 8)));

    NextSession();
    ASSERT_NO_FATAL_FAILURE(RunRefusedSession("REDIRECT\njavascript:alert(document.cookie)\n\nFAIL\n\n\n"));
    EXPECT_TRUE(controller.Lines({"SetLocation"}).empty());
}

// With options agreed, a CONNECTMSG text becomes the title and is still the last title set after
// FAIL.
TEST_F(RcTaskTest, WithConnectMessagesAgreedTheHostsTitleStaysAfterARefusal)
{
    controller.parameters.m_nSupportsOptions = 1;
    ASSERT_NO_FATAL_FAILURE(RunRefusedSession("CONNECTMSG\nWaiting for the owner\n\nFAIL\n\n\n"));
    const Lines titles = controller.Lines({"SetTitle", "Dialog.SetTitle"});
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "SetTitle Waiting for the owner");
    EXPECT_TRUE(controller.Has(Msg("SetCaption", 413)));
}

TEST_F(RcTaskTest, KillEndsAHandshakeThatWaitsForTheHost)
{
    // The host reads the client's texts and never answers.
    ASSERT_NO_FATAL_FAILURE(StartSessionWith("", "WriteLog " + controller.Msg(219)));
    JoinHost();
    km_test::RunLoopFor(200);
    // DestroyTask's measured duration must stay under two seconds, even though the host never
    // answers the handshake.
    EXPECT_LT(DestroyTask(), 2s);
    EXPECT_FALSE(controller.Has("SetState 2"));
    // The peer must see the connection closed, which shows that Kill shut the socket.
    EXPECT_TRUE(PeerSeesClose(wire->peer));
}

}  // namespace
