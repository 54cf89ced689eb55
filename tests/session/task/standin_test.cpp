// The stand-in controller (tools/standin) as a user runs it: the version-2 sequence, a
// session against the test host until the host ends it, its lifetime, and its options.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../../transport/testhost_fixture.h"
#include "base/utf8_text.h"
#include "platform/support/run_command.h"
#include "../support/standin_command.h"
#include "transport/kmc_context.h"

namespace {

CommandResult Standin(const std::string& arguments)
{
    return RunShell("timeout 300 " + session_test::StandinCommand() + " " + arguments);
}

// The "STANDIN ..." lines of the output.
std::vector<std::string> StandinLines(const std::string& out)
{
    // Keeps, in their order, only the lines whose first 8 characters are "STANDIN " with its
    // blank, so the other output is dropped. Output with no such line gives an empty vector, which
    // RefusesBadOptions checks for.
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        if (line.compare(0, 8, "STANDIN ") == 0)
            lines.push_back(line);
    }
    return lines;
}

std::string Msg(int id)
{
    static CKMContext context;
    // The comma expression makes LoadMsgs run once, while the static is initialised on the first
    // call. Later calls reuse the loaded context, and C++ makes that initialisation thread-safe.
    static bool loaded = (context.LoadMsgs(), true);
    (void)loaded;
    return km::EncodeUtf8(context.GetMsg(id).GetString());
}

TEST(Standin, Version2PrintsTheSessionWithoutAConnection)
{
    // The option string starts with a blank, so it appends straight onto the fixed arguments. The
    // two runs' expected lines differ only by the settings line inserted second.
    for (const char* ask : {"", " --ask-options"}) {
        SCOPED_TRACE(ask);
        const CommandResult run =
            Standin(std::string("--commv 2 --productname Demo --msgversion 7.2 --copyright Makers") + ask);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        std::vector<std::string> expected = {
            "STANDIN onConnectingDialogCreate",
            "STANDIN onConnectingDialogStartup",
            "STANDIN onConnectingDialogWriteLog Demo " + Msg(473),
            "STANDIN onConnectingDialogWriteLog Makers",
            "STANDIN onConnectingDialogWriteLog " + Msg(355) + " 7.2.",
            "STANDIN onConnectingDialogSetCaption " + Msg(14),
            "STANDIN onConnectingDialogSetTitle " + Msg(186),
            "STANDIN onConnectingDialogSetTitle " + Msg(8),
            "STANDIN onConnectingDialogSetCaption " + Msg(413),
            "STANDIN onConnectingDialogDisconnected",
            "STANDIN onWarnParent",
            "STANDIN onConnectingDialogDestroyWindows",
        };
        // Asked (no options stored in the stand-in's home), the user confirms the ticks.
        if (*ask)
            expected.insert(expected.begin() + 1, "STANDIN On_WM_CONNECTINGDLG_GETSETTINGS 7");
        // The comparison is exact: any extra, missing or reordered STANDIN line fails.
        EXPECT_EQ(StandinLines(run.out), expected);
    }
}

TEST(Standin, RunsASessionAgainstTheTestHostUntilTheHostEndsIt)
{
    const std::string sid = "St4ndinSecretSid";
    // The host's 3 s read time-out is what ends the session, and the last check below expects "1
    // time-out" from it.
    transport_test::TestHost host({"--session-id", sid, "--io-timeout", "3"});
    ASSERT_GT(host.port(), 0);
    const CommandResult run = Standin("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --kmcert " +
                                      host.cert() + " --rawssl 1 --sid " + sid + " --commv 3");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = StandinLines(run.out);
    const std::vector<std::string> ready = {
        "STANDIN onConnectingDialogSetCaption " + Msg(427), "STANDIN onConnectingDialogSetTitle " + Msg(159),
        "STANDIN onConnectingDialogSetButtonText " + Msg(459), "STANDIN onConnectingDialogSetState 2"};
    // std::search needs the four ready lines to be adjacent. The certificate line is then looked
    // for only before them.
    const auto at = std::search(lines.begin(), lines.end(), ready.begin(), ready.end());
    ASSERT_NE(at, lines.end()) << run.out;
    EXPECT_NE(std::find(lines.begin(), at, "STANDIN onConnectingDialogWriteLog Host SSL certificate verified."), at);
    // at + 4 skips the four ready lines, so everything after them must be exactly the closing
    // sequence.
    const std::vector<std::string> end(at + 4, lines.end());
    // The host ends the session after its own 3 s read time-out: the log says so.
    EXPECT_EQ(end, std::vector<std::string>({"STANDIN onConnectingDialogWriteLog The host closed the connection.",
                                             "STANDIN onConnectingDialogSetTitle " + Msg(8),
                                             "STANDIN onConnectingDialogSetCaption " + Msg(413),
                                             "STANDIN onConnectingDialogDisconnected", "STANDIN onWarnParent",
                                             "STANDIN onConnectingDialogDestroyWindows"}));
    // The session id must not leak into either output stream.
    EXPECT_EQ(run.out.find(sid), std::string::npos);
    EXPECT_EQ(run.err.find(sid), std::string::npos);
    EXPECT_EQ(host.Event("RAWSSLREQ"), "1 sid=match");
    EXPECT_EQ(host.Event("CLOSED"), "1 time-out");
}

TEST(Standin, RunsTheHandshakeAndTracesTheHostsPackets)
{
    const std::string sid = "Tr4ceSecretSid";
    // The host's steps yield the traced sizes below, with 8 bytes beyond each body. RCTL 201 with
    // no body is 8/8, and RCTL 104 with 100 zero bytes is 108/108. Split after 50, it first shows
    // as partial 50/108.
    transport_test::TestHost host({"--plain", "--session-id", sid, "--reply", "MSG|Please wait|", "--reply",
                                   "OK|Welcome|", "--session-step", "PACKET RCTL 201", "--session-step",
                                   "PACKET RCTL 104 zeros:100 split=50", "--session-step", "PACKET RCTL 105",
                                   "--session-step", "BARRIER", "--session-step", "CLOSE"});
    ASSERT_GT(host.port(), 0);
    const CommandResult run = Standin("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --sslok 0 --sid " +
                                      sid + " --commv 3 --supportsoptions 1 --msgversion 7.2 --trace-packets");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = StandinLines(run.out);
    const std::vector<std::string> expected = {
        "STANDIN onConnectingDialogWriteLog " + Msg(219),
        "STANDIN onConnectingDialogWriteLog Please wait",
        "STANDIN onConnectingDialogWriteLog " + Msg(258),
        "STANDIN onConnectingDialogWriteLog Welcome",
        "STANDIN onConnectingDialogWriteLog " + Msg(83),
        "STANDIN onConnectingDialogSetState 2",
        "STANDIN packet RCTL 201 8/8",
        "STANDIN partial RCTL 104 50/108",
        "STANDIN packet RCTL 104 108/108",
        "STANDIN packet RCTL 105 8/8",
        "STANDIN onConnectingDialogWriteLog " + Msg(104),
        "STANDIN packet RCTL 201 8/8",
        "STANDIN onConnectingDialogDisconnected",
    };
    // In this order, with other lines between.
    auto at = lines.begin();
    // Each search starts where the previous line was found, so the lines must come in this order
    // with anything between them. The second RCTL 201 line can only match a packet traced after
    // Msg(104)'s line.
    for (const std::string& line : expected) {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << line << "\n" << run.out;
    }
    EXPECT_EQ(run.out.find(sid), std::string::npos);
    EXPECT_EQ(host.Event("SESSION"), "1 sid=match");
    EXPECT_EQ(host.Event("BARRIER"), "1 ok");
    EXPECT_EQ(host.Event("CLOSED"), "1 scripted CLOSE");
}

// The lifetime leaves a sanitized stand-in on a busy machine tens of seconds to reach the
// host first (1.5 s did not under ThreadSanitizer at load 35).
TEST(Standin, EndsAfterItsLifetime)
{
    transport_test::TestHost host({"--io-timeout", "30"});
    ASSERT_GT(host.port(), 0);
    const CommandResult run = Standin("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --kmcert " +
                                      host.cert() + " --commv 3 --lifetime 20");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = StandinLines(run.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "STANDIN onConnectingDialogSetState 2"), lines.end());
    // "lifetime over" must come just before the final window teardown.
    EXPECT_EQ(lines[lines.size() - 2], "STANDIN lifetime over");
    EXPECT_EQ(lines.back(), "STANDIN onConnectingDialogDestroyWindows");
    // Only the count "1 " is checked, so any closing reason the host gives passes.
    EXPECT_EQ(host.Event("CLOSED").compare(0, 2, "1 "), 0);
}

TEST(Standin, RefusesBadOptions)
{
    // Each set must fail with exit code 2, a message starting "standin: " on stderr, and no
    // STANDIN line at all.
    for (const char* arguments : {"--nonsense 1", "--commv", "--lifetime soon", "--host 127.0.0.1",
                                  "--host 127.0.0.1 --port 0", "--sslok 2", "--kmcert XYZ"}) {
        SCOPED_TRACE(arguments);
        const CommandResult run = Standin(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_EQ(run.err.compare(0, 9, "standin: "), 0) << run.err;
        EXPECT_TRUE(StandinLines(run.out).empty());
    }
}

}  // namespace
