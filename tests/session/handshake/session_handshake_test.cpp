// The session handshake over memory streams (what the client writes, how each reply
// is taken, the bounds on what the host sends) and over a loopback socket (reads that
// end at the stream's time-out and at the handshake's deadline).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../transport/loopback.h"
#include "../../transport/negotiation_test_support.h"
#include "base/kmc_exception.h"
#include "handshake_support.h"
#include "platform/net/win_socket.h"
#include "session/handshake/session_handshake.h"
#include "support/waits.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

using namespace session_test;
using Strings = std::vector<std::string>;
using negotiation_test::ClientBytes;
using negotiation_test::HostBytes;

// The option lines of a client with options, with the quality line and the requested
// screen (either may be empty) where they belong.
std::string OptionLines(const std::string& quality, const std::string& screen)
{
    // This is the order in which the client writes its options. The quality line goes after
    // QUALITYCTRL and the requested screen after MSGBOX; each is empty when not sent.
    return "OPTION:PERMISSION\nOPTION:SMALLINITPACKET\nOPTION:MOUSEWHEEL\nOPTION:CHAT\nOPTION:SENDCONNTYPE\n"
           "OPTION:MEASUREBANDWIDTH2\nOPTION:WANTMOVESBB\nOPTION:PROGRESSIVECHAN\nOPTION:WANTMOVES\n"
           "OPTION:PRINTERFONTS\nOPTION:BITFIELDS\nOPTION:ACCEPTREDIRECTS\nOPTION:DRAWMODE\nOPTION:CONNECTMSGS\n"
           "OPTION:PRINTEREXT2\nOPTION:RFSDRIVEMAP\nOPTION:QUALITYCTRL\n" +
           quality + "OPTION:QUALITYSCALE\nOPTION:CURSORCACHE:32\nOPTION:QUALITYDIALUP\nOPTION:MONITOREX\n"
                     "OPTION:LASERPOINTER\nOPTION:MSGBOX\n" +
           screen + "OPTION:REMOTEPRINT\n";
}

// The flags as a row of digits, in the record's order after supportsoptions.
std::string Flags(const _tagRCDORAVIVOPTIONS& o)
{
    // 21 flags make a 21-digit row. kAllRequested has 0 only in the 5th (VIEWONLY) and 15th
    // (PRINTEREXT2) places.
    const int values[] = {o.SMALLINITPACKET, o.REQSCREEN,    o.MOUSEWHEEL,    o.CHAT,      o.VIEWONLY,
                          o.BACKBUFFER,      o.PROGRESSIVECHAN, o.WANTMOVES,  o.PRINTERFONTS, o.QUALITYCTRL,
                          o.QUALITYSCALE,    o.QUALITYDIALUP, o.DRAWMODE,     o.CONNECTMSGS, o.PRINTEREXT2,
                          o.RFSDRIVEMAP,     o.MONITOREX,     o.LASERPOINTER, o.MSGBOX,    o.REMOTEPRINT,
                          o.PERMISSION};
    std::string row;
    for (int value : values)
        row += std::to_string(value);
    return row;
}

// Every flag a client with options asks for: all but view only and PRINTEREXT2.
const std::string kAllRequested = "111101111111110111111";

// Each Run builds a new handshake over fresh host bytes, but client and actions persist between
// runs, so looping tests reassign them.
class SessionHandshakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the pending exception in SetUp and TearDown keeps one test's stored exception
        // from failing another test's check in Run.
        CKMCException::ClearException();
        request.sessionId = L"sid-1";
        request.msgVersion = L"7.2";
    }
    void TearDown() override { CKMCException::ClearException(); }

    // Runs against the host's bytes; returns the result.
    int Run(const std::string& hostBytes, int supportsOptions = 1, HandshakeLimits limits = HandshakeLimits())
    {
        // Resetting keeps flags from an earlier Run out of this one; supportsoptions decides
        // whether the option lines go out at all.
        options.Reset();
        options.supportsoptions = supportsOptions;
        HostBytes host(hostBytes);
        CSessionHandshake handshake(host, client, actions, options, limits);
        const int result = handshake.Run(request);
        // Every outcome, failures included, is expected as a return value with no exception left
        // pending.
        EXPECT_EQ(CKMCException::GetException(), nullptr);
        return result;
    }
    // What the client wrote after the "DORAVIV" text.
    std::string SecondText() const
    {
        const std::string first = "DORAVIV\nsid-1\n";
        // Returns "" when the client did not begin with "DORAVIV\nsid-1\n", so a wrong first text
        // shows up as a mismatch.
        return client.sent.compare(0, first.size(), first) == 0 ? client.sent.substr(first.size()) : "";
    }

    HandshakeRequest request;
    _tagRCDORAVIVOPTIONS options;
    ClientBytes client;
    RecordingHandshakeActions actions;
};

TEST_F(SessionHandshakeTest, TheSecondTextFollowsTheOptionsQualityAndRequestedScreen)
{
    struct Case {
        int supportsOptions;
        int quality;
        int width, height, bits;
        std::string expected;
        std::string flags;
    };
    // Without options support, the second text is "0", the version and an empty line, and every
    // flag stays 0 whatever the quality or screen. Quality 0 to 4 give AUTO, LOW, HIGH, MEDIUM and
    // DIALUP, and 5 gives no line. A non-zero size or depth adds e.g.
    // "OPTION:REQSCREEN:800:600:0".
    const Case cases[] = {
        {0, 0, 0, 0, 0, "0\n7.2\n\n", std::string(21, '0')},
        {0, 2, 800, 600, 16, "0\n7.2\n\n", std::string(21, '0')},
        {1, 0, 0, 0, 0, "0\n7.2\n" + OptionLines("OPTION:DEFAULTQUALITY:AUTO\n", "") + "\n", kAllRequested},
        {1, 1, 0, 0, 0, "0\n7.2\n" + OptionLines("OPTION:DEFAULTQUALITY:LOW\n", "") + "\n", kAllRequested},
        {1, 2, 0, 0, 0, "0\n7.2\n" + OptionLines("OPTION:DEFAULTQUALITY:HIGH\n", "") + "\n", kAllRequested},
        {1, 3, 0, 0, 0, "0\n7.2\n" + OptionLines("OPTION:DEFAULTQUALITY:MEDIUM\n", "") + "\n", kAllRequested},
        {1, 4, 0, 0, 0, "0\n7.2\n" + OptionLines("OPTION:DEFAULTQUALITY:DIALUP\n", "") + "\n", kAllRequested},
        {1, 5, 0, 0, 0, "0\n7.2\n" + OptionLines("", "") + "\n", kAllRequested},
        {1, 0, 800, 600, 0, "0\n7.2\n" + OptionLines("OPTION:DEFAULTQUALITY:AUTO\n", "OPTION:REQSCREEN:800:600:0\n") + "\n",
         kAllRequested},
        {1, 0, 0, 0, 16, "0\n7.2\n" + OptionLines("OPTION:DEFAULTQUALITY:AUTO\n", "OPTION:REQSCREEN:0:0:16\n") + "\n",
         kAllRequested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 20) + " quality " + std::to_string(c.quality));
        client = ClientBytes();
        request.qualityMode = c.quality;
        request.reqWidth = c.width;
        request.reqHeight = c.height;
        request.reqBits = c.bits;
        // "OK\n\n\n" is the keyword OK with an empty first text line, ended by an empty line; the
        // cases below show that every reply takes this shape.
        EXPECT_EQ(Run("OK\n\n\n", c.supportsOptions), 1);
        EXPECT_EQ(SecondText(), c.expected);
        EXPECT_EQ(Flags(options), c.flags);
    }
}

TEST_F(SessionHandshakeTest, EachReplyIsTakenAsTheHostMeantIt)
{
    struct Case {
        const char* name;
        std::string replies;
        int result;
        Strings calls;  // every call after the two opening log lines
    };
    // The "#n" entries are GetMsg catalogue ids, so the cases check which id is used, not its
    // wording. Only the last accepted redirect is opened, after the refusal is logged. A rejected
    // redirect is logged at once. Unknown or lower-case keywords end the handshake with result 0
    // even when OK follows.
    const Case cases[] = {
        {"ok", "OK\nWelcome\n\n", 1, {"log #258", "log Welcome", "TryP2P", "timeout 20000", "log #83", "IconsAuth"}},
        {"ok without text", "OK\n\n\n", 1, {"log #258", "TryP2P", "timeout 20000", "log #83", "IconsAuth"}},
        {"fail", "FAIL\nNo seat\n\n", 0, {"log #365", "log No seat"}},
        {"fail, http redirect", "REDIRECT\nhttp://host.example/a?b=1\n\nFAIL\n\n\n", 0,
         {"log #365", "redirect http://host.example/a?b=1"}},
        {"fail, the later https redirect", "REDIRECT\nhttp://a.example/\n\nREDIRECT\nHTTPS://b.example/x\n\nFAIL\n\n\n", 0,
         {"log #365", "redirect HTTPS://b.example/x"}},
        {"fail, javascript redirect", "REDIRECT\njavascript:alert(1)\n\nFAIL\n\n\n", 0,
         {"log A redirect that is not an absolute http or https address was ignored.", "log #365"}},
        {"fail, relative redirect", "REDIRECT\n/elsewhere\n\nFAIL\nbye\n\n", 0,
         {"log A redirect that is not an absolute http or https address was ignored.", "log #365", "log bye"}},
        {"multi-line message", "MSG\nFirst\nSecond\nThird\n\nOK\n\n\n", 1,
         {"log First", "log Second", "log Third", "log #258", "TryP2P", "timeout 20000", "log #83", "IconsAuth"}},
        {"message without lines", "MSG\n\n\nFAIL\n\n\n", 0, {"log ", "log #365"}},
        {"connect message", "CONNECTMSG\nWaiting for the user\n\nFAIL\n\n\n", 0,
         {"title Waiting for the user", "log #365"}},
        {"ignored keywords", "BANDWIDTH\n100\n\nOPTIONSSUPPORTED\nX\n\nFAIL\n\n\n", 0, {"log #365"}},
        {"unknown keyword", "HELLO\n\n\nOK\n\n\n", 0, {"log #400"}},
        {"keywords keep their case", "ok\n\n\n", 0, {"log #400"}},
        {"the host stops early", "OK\n\n", 0, {"error Error occurred: Connection closed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions = RecordingHandshakeActions();
        EXPECT_EQ(Run(c.replies), c.result);
        ASSERT_GE(actions.calls.size(), 2u);
        // These two opening entries are the same in every run and are kept out of the table.
        EXPECT_EQ(Strings(actions.calls.begin(), actions.calls.begin() + 2), Strings({"log #219", "log "}));
        EXPECT_EQ(Strings(actions.calls.begin() + 2, actions.calls.end()), c.calls);
    }
}

TEST_F(SessionHandshakeTest, RepliesChangeTheOptionFlags)
{
    struct Case {
        const char* replies;
        int supportsOptions;
        std::string flags;
    };
    // CONNTYPE "R" sets VIEWONLY, a later "RW" clears it, and a later "r" does not. An
    // OPTIONNOTSUPPORTED name clears its flag: WANTMOVESBB clears WANTMOVES, MOUSEWHEEL and
    // PERMISSION clear theirs, and CHATS leaves CHAT. Without options support, NOBACKBUFFER is the
    // one flag that gets set.
    const Case cases[] = {
        {"CONNTYPE\nR\n\n", 1, "111111111111110111111"},
        {"CONNTYPE\nR\n\nCONNTYPE\nRW\n\n", 1, kAllRequested},
        {"CONNTYPE\nR\n\nCONNTYPE\nr\n\n", 1, "111111111111110111111"},
        // A prefix test: WANTMOVESBB clears WANTMOVES.
        {"OPTIONNOTSUPPORTED\nWANTMOVESBB\n\n", 1, "111101101111110111111"},
        {"OPTIONNOTSUPPORTED\nNOBACKBUFFER\n\n", 1, kAllRequested},
        {"OPTIONNOTSUPPORTED\nNOBACKBUFFER\n\n", 0, "000001000000000000000"},
        {"OPTIONNOTSUPPORTED\nREQSCREEN:800\n\nOPTIONNOTSUPPORTED\nPERMISSION\n\n", 1, "101101111111110111110"},
        // Whole names only for these three.
        {"OPTIONNOTSUPPORTED\nCHATS\n\nOPTIONNOTSUPPORTED\nMOUSEWHEEL\n\n", 1, "110101111111110111111"},
        {"OPTIONNOTSUPPORTED\nMEASUREBANDWIDTH2\n\nOPTIONNOTSUPPORTED\nDEFAULTQUALITY:AUTO\n\n", 1, kAllRequested},
        {"OPTIONNOTSUPPORTED\nCONNECTMSGS\n\nOPTIONNOTSUPPORTED\nDRAWMODE\n\n", 1, "111101111111000111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies);
        EXPECT_EQ(Run(std::string(c.replies) + "OK\n\n\n", c.supportsOptions), 1);
        EXPECT_EQ(Flags(options), c.flags);
    }
}

TEST_F(SessionHandshakeTest, RedirectsMustBeAbsoluteWebAddresses)
{
    // Accepted: http or https in any letter case, followed by "//" and a host. Rejected: other
    // schemes, relative and scheme-relative paths, a single slash, an empty host, backslashes,
    // control characters such as DEL or 0x85, and the empty text.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"http://h.example/", true},     {L"https://h.example", true},      {L"HtTpS://h.example:8443/p", true},
        {L"javascript:alert(1)", false},  {L"data:text/html,x", false},     {L"/relative/path", false},
        {L"//h.example/x", false},        {L"http:/h.example", false},      {L"http://", false},
        {L"http:///etc/passwd", false},   {L"https:\\\\h.example", false},  {L"ftp://h.example/", false},
        {L"http://h.example/\x01x", false}, {L"http://h.example/\x7f", false}, {L"http://h.example/\x85", false},
        {L"", false},
    };
    for (const auto& [address, accepted] : cases)
        EXPECT_EQ(CSessionHandshake::IsAcceptableRedirect(address), accepted) << Text(address);
}

TEST_F(SessionHandshakeTest, ControlCharactersInTheFirstLinesStopTheHandshakeBeforeAnythingIsSent)
{
    // The version goes out as its own line, so a newline, CR or tab would split the text into
    // extra lines such as an OPTION line. The handshake refuses before writing anything.
    for (const wchar_t* version : {L"7.2\nOPTION:EVIL", L"7\r2", L"7\t2"}) {
        client = ClientBytes();
        actions = RecordingHandshakeActions();
        request.msgVersion = version;
        EXPECT_EQ(Run("OK\n\n\n"), 0);
        EXPECT_EQ(client.sent, "");
        EXPECT_EQ(actions.calls.back(),
                  "log The message version or the session id holds a control character; the handshake is not "
                  "started.");
    }
}

TEST_F(SessionHandshakeTest, CancelAndWriteFailuresEndTheHandshake)
{
    // The first cancel query answers false and the second true, so the handshake is expected to
    // stop partway through the replies and log "Cancelled.".
    actions.cancelAfterQueries = 1;
    EXPECT_EQ(Run("MSG\nfirst\n\nOK\n\n\n"), 0);
    EXPECT_EQ(actions.calls.back(), "log Cancelled.");

    // The first text fails to go out: the option flags stay 0 and nothing more is written.
    client = ClientBytes();
    client.failAfter = 5;
    actions = RecordingHandshakeActions();
    EXPECT_EQ(Run("OK\n\n\n"), 0);
    EXPECT_EQ(actions.calls.back(), "error Error occurred: Connection lost.");
    // With the first text refused, the handshake ends before any option flag is filled in.
    EXPECT_EQ(Flags(options), std::string(21, '0'));

    // The second text fails: its flags are already set.
    client = ClientBytes();
    client.failAfter = 20;
    EXPECT_EQ(Run("OK\n\n\n"), 0);
    // With the first text through, the failure comes at the second text, whose flags already match
    // a full request.
    EXPECT_EQ(Flags(options), kAllRequested);
}

TEST_F(SessionHandshakeTest, AFloodOfLinesOrRepliesFailsAtItsBound)
{
    // 100,000 message lines: 1,000 are logged, then the handshake ends.
    std::string flood = "MSG\nline 0\n";
    // 100,000 lines far exceed the 1000-line bound on one message, so the run ends before OK is
    // read.
    for (int i = 1; i < 100000; ++i)
        flood += "line " + std::to_string(i) + "\n";
    flood += "\nOK\n\n\n";
    EXPECT_EQ(Run(flood), 0);
    EXPECT_EQ(actions.Calls("log line ").size(), 1000u);
    EXPECT_EQ(actions.calls.back(), "log The host's message is longer than 1000 lines; the handshake ends.");

    std::string replies;
    // 1001 BANDWIDTH replies go past the 1000-reply bound before OK arrives.
    for (int i = 0; i < 1001; ++i)
        replies += "BANDWIDTH\n1\n\n";
    actions = RecordingHandshakeActions();
    EXPECT_EQ(Run(replies + "OK\n\n\n"), 0);
    EXPECT_EQ(actions.calls.back(),
              "log The host sent more than 1000 replies without accepting or refusing the session.");

    // Within the bounds all is well.
    std::string many;
    // 999 MSG replies plus OK make exactly 1000 replies of two lines each, inside both bounds, so
    // the result is 1.
    for (int i = 0; i < 999; ++i)
        many += "MSG\nm\nn\n\n";
    actions = RecordingHandshakeActions();
    EXPECT_EQ(Run(many + "OK\n\n\n"), 1);
}

// ---- Over a socket: the stream's read time-out and the handshake's deadline ----

class SocketHandshakeTest : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override
    {
        // Finish runs in TearDown as well, so the writer thread is joined even when an assertion
        // ends a test early; destroying a joinable std::thread would call std::terminate.
        Finish();
        CKMCException::ClearException();
    }
    // A fresh connection whose reads end after readTimeoutMs.
    void Start(DWORD readTimeoutMs)
    {
        Finish();
        pair = transport_test::MakeLoopbackPair();
        ASSERT_GE(pair.peer, 0);
        socket = std::make_unique<CKMCSocket>(&context, 0);
        ASSERT_EQ(socket->Create(pair.client, 0, nullptr, nullptr, nullptr), 1);
        // Each read waits at most readTimeoutMs. The handshake's overall deadline is separate and
        // reaches the socket through LimitReads.
        socket->SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&readTimeoutMs), 4);
    }
    // The peer's writer stops (its writes fail) and the connection goes.
    void Finish()
    {
        if (pair.peer >= 0)
            ::shutdown(pair.peer, SHUT_RDWR);
        if (writer.joinable())
            writer.join();
        if (pair.peer >= 0)
            ::close(pair.peer);
        pair = transport_test::LoopbackPair();
        socket.reset();
    }
    // The handshake's result; elapsed gets its duration.
    int Run(const HandshakeLimits& limits, std::chrono::milliseconds& elapsed)
    {
        // Forwarding LimitReads to SetRecvDeadline makes the handshake's deadline bound the
        // socket's reads; all other actions are recorded as in the memory tests.
        struct SocketActions : RecordingHandshakeActions {
            explicit SocketActions(CKMCSocket& s) : socket(s) {}
            void LimitReads(ULONGLONG deadlineMs) override { socket.SetRecvDeadline(deadlineMs); }
            CKMCSocket& socket;
        } socketActions(*socket);
        HandshakeRequest request;
        request.sessionId = L"sid-1";
        request.msgVersion = L"7.2";
        _tagRCDORAVIVOPTIONS options;
        // The one socket serves as both the handshake's reader and its writer.
        CSessionHandshake handshake(*socket, *socket, socketActions, options, limits);
        const auto start = std::chrono::steady_clock::now();
        const int result = handshake.Run(request);
        elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The calls are copied out because socketActions is local to this call.
        calls = socketActions.calls;
        EXPECT_EQ(CKMCException::GetException(), nullptr);
        return result;
    }
    // The peer writes the pieces one after the other, pausing between them, until one
    // fails.
    void Trickle(std::vector<std::string> pieces, std::chrono::milliseconds pause)
    {
        // fd, pieces and pause are captured by value, so the thread does not read fixture members
        // that Finish resets.
        writer = std::thread([fd = pair.peer, pieces, pause] {
            for (const std::string& piece : pieces) {
                if (!transport_test::PeerWrite(fd, piece))
                    return;
                std::this_thread::sleep_for(pause);
            }
        });
    }
    std::string LastCall() const { return calls.empty() ? std::string() : calls.back(); }

    CKMContext context;
    transport_test::LoopbackPair pair;
    std::unique_ptr<CKMCSocket> socket;
    Strings calls;
    std::thread writer;
};

TEST_F(SocketHandshakeTest, ASilentHostFailsAtTheReadTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(Start(300));
    std::chrono::milliseconds elapsed;
    HandshakeLimits limits;
    // The read time-out is 300 ms and the deadline twice the process wait, so only the read
    // time-out can end this run; the 250 ms lower bound allows for timer slack.
    limits.deadlineMs = 2 * km_test::kProcessWaitMs;  // beyond the test's bound
    EXPECT_EQ(Run(limits, elapsed), 0);
    EXPECT_GE(elapsed.count(), 250);
    EXPECT_LT(elapsed.count(), km_test::kProcessWaitMs) << "the read time-out, not the deadline";
    EXPECT_EQ(LastCall().rfind("error Error occurred: ", 0), 0u) << LastCall();
    // The error text is expected to start with the error prefix and to carry the code 10060.
    EXPECT_NE(LastCall().find("10060"), std::string::npos) << LastCall();
}

TEST_F(SocketHandshakeTest, AHostTricklingLinesOrBytesFailsAtTheDeadline)
{
    for (bool bytes : {false, true}) {
        SCOPED_TRACE(bytes ? "a byte at a time" : "a line at a time");
        // Each piece comes well within the read time-out, however busy the machine; the
        // whole never ends.
        ASSERT_NO_FATAL_FAILURE(Start(km_test::kProcessWaitMs));
        std::vector<std::string> pieces = {"MSG\nstart\nmore\n"};
        // 40 pieces 100 ms apart take about 4 s, past the 1000 ms deadline, and each piece comes
        // well within the read time-out. In the byte case, "x" never completes a line.
        for (int i = 0; i < 40; ++i)
            pieces.push_back(bytes ? "x" : "line\n");
        Trickle(pieces, std::chrono::milliseconds(100));
        HandshakeLimits limits;
        limits.deadlineMs = 1000;
        std::chrono::milliseconds elapsed;
        EXPECT_EQ(Run(limits, elapsed), 0);
        // 950 is the 1000 ms deadline less slack for timer resolution.
        EXPECT_GE(elapsed.count(), 950);
        EXPECT_LT(elapsed.count(), km_test::kProcessWaitMs) << "the deadline, not the read time-out";
        // The deadline is reported in whole seconds, so 1000 ms reads as "1 seconds".
        EXPECT_EQ(LastCall(), "log The host did not finish the handshake within 1 seconds.");
    }
}

TEST_F(SocketHandshakeTest, ALineOfAMebibyteFailsAtTheLineLimit)
{
    ASSERT_NO_FATAL_FAILURE(Start(km_test::kProcessWaitMs));
    // One write carries a MSG reply whose single line is 1 MiB of 'A', followed by an OK that is
    // never reached.
    Trickle({"MSG\n" + std::string(1 << 20, 'A') + "\n\nOK\n\n\n"}, std::chrono::milliseconds(0));
    std::chrono::milliseconds elapsed;
    HandshakeLimits limits;
    limits.deadlineMs = 2 * km_test::kProcessWaitMs;
    EXPECT_EQ(Run(limits, elapsed), 0);
    // The run fails as soon as the line passes the limit, well before any time-out or deadline.
    EXPECT_LT(elapsed.count(), km_test::kProcessWaitMs) << "the limit, not a time-out";
    EXPECT_EQ(LastCall(), "error Error occurred: Line too long.");
}

}  // namespace
