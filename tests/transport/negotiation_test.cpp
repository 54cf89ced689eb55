// The negotiation's line reader: every reply group and command, with good and malformed
// payloads, against a scripted remote end in memory.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "negotiation_test_support.h"
#include "transport/negotiation.h"
#include "transport/negotiation_wire.h"

using namespace negotiation_test;

namespace {

// First phase that leads into the commands.
const std::string kToCommands = "METHOD\nXTCPv1\n\nOK\n\n\n";
const std::string kClosed = "error Error occurred: Connection closed.";

struct Case {
    const char* name;
    std::string host;          // the remote end's bytes
    NegotiationEnd end;
    std::string answered;      // the client's bytes after its request
    std::vector<std::string> calls;
    void (*setup)(RecordingActions&) = nullptr;
    int report = 1;
};

NatUdpRequest Request()
{
    NatUdpRequest request;
    request.sessionId = L"sid";
    request.connectionId = 7;
    request.localAddress = 0x0100007F;  // 127.0.0.1 in network byte order
    return request;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

class NegotiationTest : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override { CKMCException::ClearException(); }
};

TEST_F(NegotiationTest, RepliesAndCommandsTable)
{
    const std::string request = "NATUDP\nsid\n7\n127.0.0.1\n\n\nOPTIONS\n";
    const std::string options = "-METHODS:XTCPv1;\n-SYNC\n-DONE\n";
    const std::string tcpconn = "TCPCONN\n" + Bytes({127, 0, 0, 1, 0x1F, 0x90, 5, 0, 0, 0});
    const std::string trylisten = "TRYLISTEN\n" + Bytes({3, 1, 0, 0, 10, 0, 0, 1});
    std::string longOptions = "OPTIONS\n\n\n";
    for (int i = 0; i < 64; ++i)
        longOptions += "-X\n";
    longOptions += "-DONE\n";

    const Case cases[] = {
        // First phase.
        {"FAIL logs its text", "FAIL\nno direct path\n\n", NegotiationEnd::Failure, "", {"log no direct path"}},
        {"FAIL without report", "FAIL\nno direct path\n\n", NegotiationEnd::Failure, "", {}, nullptr, 0},
        {"MSG then OK without METHOD", "MSG\nhello\n\nOK\n\n\n", NegotiationEnd::Failure, "", {"log hello"}},
        {"unknown keyword", "HELLO\n\n\n", NegotiationEnd::Failure, "", {"log Undecipherable data received."}},
        {"carriage return is part of the keyword", "OK\r\n\n\n", NegotiationEnd::Failure, "",
         {"log Undecipherable data received."}},
        {"wrong method", "METHOD\nTCPv9\n\nOK\n\n\n", NegotiationEnd::Failure, "", {}},
        {"method in lower case", "METHOD\nxtcpv1\n\nOK\nwelcome\n\nPING\n", NegotiationEnd::Error, "PONG\n",
         {"log welcome", kClosed}},
        {"group cut short", "METHOD\nXTCPv1\n", NegotiationEnd::Error, "", {kClosed}},
        {"cut short without report", "OK\n", NegotiationEnd::Error, "", {}, nullptr, 0},
        {"options answered, -SYNC before GOMM",
         "OPTIONS\n\n\n" + options + kToCommands + "GOMM\nGOMM\n", NegotiationEnd::Error,
         options + "SYNC\nSYNC\n", {"rendezvous 1", "rendezvous 2", kClosed}},
        {"options without -SYNC", "OPTIONS\n\n\n-METHODS:XTCPv1;\n-DONE\n" + kToCommands + "GOMM\n",
         NegotiationEnd::Error, options, {"rendezvous 1", kClosed}},
        {"option list that never ends", longOptions, NegotiationEnd::Failure, options, {}},
        {"option list cut short", "OPTIONS\n\n\n-SYNC\n", NegotiationEnd::Error, options, {kClosed}},

        // Commands.
        {"unknown command", kToCommands + "JUMP\n", NegotiationEnd::Failure, "", {}},
        {"NOPORTOPEN and PING keep going", kToCommands + "NOPORTOPEN\nPING\nPING\n", NegotiationEnd::Error,
         "PONG\nPONG\n", {kClosed}},
        {"SSLSESSION", kToCommands + "SSLSESSION\n3\n1000\nabcNOPORTOPEN\n", NegotiationEnd::Error, "",
         {"session abc at 1000", kClosed}},
        {"SSLSESSION with a clock that is no number", kToCommands + "SSLSESSION\n2\nnoon\nxy", NegotiationEnd::Error,
         "", {"session xy no time", kClosed}},
        {"SSLSESSION of length 0", kToCommands + "SSLSESSION\n0\n1000\n", NegotiationEnd::Failure, "", {}},
        {"SSLSESSION over 64 KiB", kToCommands + "SSLSESSION\n65537\n1000\n", NegotiationEnd::Failure, "", {}},
        {"SSLSESSION negative", kToCommands + "SSLSESSION\n-5\n1000\n", NegotiationEnd::Failure, "", {}},
        {"SSLSESSION length not a number", kToCommands + "SSLSESSION\n12ab\n1000\n", NegotiationEnd::Failure, "",
         {}},
        {"SSLSESSION bytes cut short", kToCommands + "SSLSESSION\n10\n1000\nabc", NegotiationEnd::Error, "",
         {"error Can't read from buffer. Buffer does not contain enough data."}},
        {"MMTIMEO", kToCommands + "MMTIMEO\n30\nMMTIMEO\n0\nMMTIMEO\n99999999999\nMMTIMEO\n-4\n",
         NegotiationEnd::Error, "", {"mmtimeo 30", kClosed}},
        {"TCPCONN that fails goes on", kToCommands + tcpconn + "PING\n", NegotiationEnd::Error, "PONG\n",
         {"connect 127.0.0.1:8080 within 5", kClosed}},
        {"TCPCONN that connects ends", kToCommands + tcpconn + "PING\n", NegotiationEnd::Success, "",
         {"connect 127.0.0.1:8080 within 5", "claim"}, [](RecordingActions& a) { a.connectResult = true; }},
        {"TCPCONN whose takeover is refused goes on", kToCommands + tcpconn + "PING\n", NegotiationEnd::Error,
         "PONG\n", {"connect 127.0.0.1:8080 within 5", "claim", kClosed}, [](RecordingActions& a) {
             a.connectResult = true;
             a.claimResult = false;
         }},
        {"TCPCONN payload cut short", kToCommands + "TCPCONN\n" + Bytes({127, 0, 0}), NegotiationEnd::Error, "",
         {"error Can't read from buffer. Buffer does not contain enough data."}},
        {"TRYLISTEN refused", kToCommands + trylisten, NegotiationEnd::Error, "FAIL\n",
         {"listen towards 10.0.0.1 within 259", kClosed}},
        {"TRYLISTEN answered and accepted", kToCommands + trylisten, NegotiationEnd::Success,
         "OK\n" + Bytes({127, 0, 0, 1, 0x12, 0x34}), {"listen towards 10.0.0.1 within 259", "accept", "claim"},
         [](RecordingActions& a) {
             a.listenResult = a.acceptResult = true;
             a.listenAddress = 0x0100007F;
             a.listenPort = 0x1234;
         }},
        {"TRYLISTEN payload cut short", kToCommands + "TRYLISTEN\n" + Bytes({1, 2}), NegotiationEnd::Error, "",
         {"error Can't read from buffer. Buffer does not contain enough data."}},
        {"GOMM that connects ends", kToCommands + "GOMM\n", NegotiationEnd::Success, "", {"rendezvous 1", "claim"},
         [](RecordingActions& a) { a.rendezvousResult = true; }},
        // Cancel queries: before the first phase, after each group that goes on, before the
        // commands, after each command.
        {"cancel before the first phase fails the method check", kToCommands + "GOMM\n", NegotiationEnd::Failure,
         "", {}, [](RecordingActions& a) { a.cancelAfterQueries = 0; }},
        {"cancel after METHOD ends the first phase", "METHOD\nXTCPv1\n\nGOMM\n", NegotiationEnd::Success, "", {},
         [](RecordingActions& a) { a.cancelAfterQueries = 1; }},
        {"cancel between commands", kToCommands + "NOPORTOPEN\nGOMM\n", NegotiationEnd::Success, "", {},
         [](RecordingActions& a) { a.cancelAfterQueries = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        HostBytes host(c.host);
        ClientBytes client;
        RecordingActions actions;
        if (c.setup)
            c.setup(actions);
        CNatNegotiation negotiation(host, client, actions, c.report, 1234);
        EXPECT_EQ(negotiation.Run(Request()), c.end);
        EXPECT_EQ(actions.readTimeout, 1234u);
        ASSERT_EQ(client.sent.substr(0, request.size()), request);
        EXPECT_EQ(client.sent.substr(request.size()), c.answered);
        EXPECT_EQ(actions.calls, c.calls);
        EXPECT_EQ(CKMCException::GetException(), nullptr);  // the error end clears the slot
    }
}

TEST_F(NegotiationTest, SendFailuresEndWithAnError)
{
    const struct {
        const char* name;
        std::string host;
        size_t failAfter;
        std::vector<std::string> calls;
    } cases[] = {
        {"request", "OK\n\n\n", 0, {"error Error occurred: Connection lost."}},
        {"options answer", "OPTIONS\n\n\n-DONE\n", 40, {"error Error occurred: Connection lost."}},
        {"listen answer", kToCommands + "TRYLISTEN\n" + Bytes({1, 0, 0, 0, 127, 0, 0, 1}), 40,
         {"listen towards 127.0.0.1 within 1", "stop listening", "error Error occurred: Connection lost."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        HostBytes host(c.host);
        ClientBytes client;
        client.failAfter = c.failAfter;
        RecordingActions actions;
        actions.listenResult = true;
        CNatNegotiation negotiation(host, client, actions, 1);
        EXPECT_EQ(negotiation.Run(Request()), NegotiationEnd::Error);
        EXPECT_EQ(actions.calls, c.calls);
    }
}

TEST_F(NegotiationTest, RequestFormsAreBuiltAtFullLength)
{
    NatUdpRequest request = Request();
    EXPECT_EQ(Narrow(BuildNatUdpRequest(request)), "NATUDP\nsid\n7\n127.0.0.1\n\n\nOPTIONS\n");
    request.longForm = true;
    request.rawSslReply1 = L"r1";
    request.rawSslReply2 = L"r2";
    request.connectionId = 4294967295u;
    request.localAddress = 0x0A01A8C0;  // 192.168.1.10
    EXPECT_EQ(Narrow(BuildNatUdpRequest(request)), "NATUDP\nsid\nr1\nr2\n4294967295\n192.168.1.10\n\n\nOPTIONS\n");

    // A request past the old 256-byte buffer goes out whole.
    request.sessionId = CString(std::wstring(300, L's').c_str());
    const std::string text = Narrow(BuildNatUdpRequest(request));
    EXPECT_EQ(text.size(), 7 + 301 + 6 + 11 + 13 + 10u);
    EXPECT_EQ(text.substr(text.size() - 10), "\n\nOPTIONS\n");

    EXPECT_EQ(Narrow(BuildSetCidLine(4000000000u)), "SETCID 4000000000\n");
    EXPECT_EQ(Narrow(BuildRawSslRequest(CString(L"abc"))), "RAWSSLREQ\nabc\n");
    EXPECT_EQ(Narrow(BuildTakeoverRequest(CString(L"abc"), 9)), "NATUDPTAKEOVER\nabc\n9\n");
}

TEST_F(NegotiationTest, DecimalLinesTable)
{
    const struct {
        const wchar_t* line;
        bool ok;
        long long value;
    } cases[] = {
        {L"30", true, 30},          {L"  30", true, 30},       {L"+30", true, 30},
        {L"-30", true, -30},        {L"", false, 0},           {L"30 ", false, 0},
        {L"3O", false, 0},          {L"-", false, 0},          {L"99999999999999999999999", false, 0},
        {L"9223372036854775807", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.line));
        long long value = 0;
        EXPECT_EQ(ParseDecimalLine(CString(c.line), -1000000, 1000000000000LL, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_TRUE(EqualsNoCaseAscii(CString(L"xTcPv1"), kMethodXtcp));
    EXPECT_FALSE(EqualsNoCaseAscii(CString(L"XTCPv12"), kMethodXtcp));
    EXPECT_FALSE(EqualsNoCaseAscii(CString(L"XTCP"), kMethodXtcp));
}

// Random remote ends, grown from the keywords: the reader ends every run cleanly, with
// the slot cleared, whatever comes.
TEST_F(NegotiationTest, RandomHostLinesEndCleanly)
{
    const char* pieces[] = {"OK\n", "MSG\n", "FAIL\n", "OPTIONS\n", "METHOD\n", "XTCPv1\n", "-SYNC\n", "-DONE\n",
                            "\n", "SSLSESSION\n", "MMTIMEO\n", "TCPCONN\n", "NOPORTOPEN\n", "TRYLISTEN\n",
                            "GOMM\n", "PING\n", "4\n", "65536\n", "-1\n", "\x01\x02\x03\x04\x05", "\xff\xfe\n"};
    std::mt19937 random(20261214);
    for (int run = 0; run < 2000; ++run) {
        std::string host;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            host += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        if (random() % 4 == 0 && !host.empty())
            host[random() % host.size()] = static_cast<char>(random());
        CKMCException::ClearException();
        HostBytes stream(host);
        ClientBytes client;
        RecordingActions actions;
        actions.listenResult = random() % 2 == 0;
        actions.connectResult = random() % 2 == 0;
        actions.claimResult = random() % 2 == 0;
        CNatNegotiation negotiation(stream, client, actions, 1);
        negotiation.Run(Request());
        ASSERT_EQ(CKMCException::GetException(), nullptr) << "run " << run;
    }
}

}  // namespace
