// The toolbar's settings commands through the stand-in controller, against the test
// host's capture of what the client sent: link speed, colour quality, resolution, the
// whiteboard and laser pointer, Ctrl-Alt-Del, chat, on-the-fly items and the magnifier;
// the cookies they store; and the initial settings after the handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../transport/testhost_fixture.h"
#include "../support/standin_session.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"

namespace {

using Strings = std::vector<std::string>;
using session_test::HostOptions;
using session_test::StartStandin;


// The cookies of host "desk" in the registry of that home, one "name = value" a line.
std::string Cookies(const std::string& home)
{
    const CommandResult dump = RunShell(ShellQuote(KMTOOL_PATH) + " reg --home " + ShellQuote(home) + " dump");
    const std::string key = "HKEY_CURRENT_USER\\Software\\Kestrelmoorworks\\Client\\Options\\desk_\\";
    std::string cookies;
    size_t at = 0;
    while ((at = dump.out.find(key, at)) != std::string::npos) {
        at += key.size();
        const size_t end = dump.out.find('\n', at);
        const std::string line = dump.out.substr(at, end - at);
        if (line.rfind("Send", 0) != 0 && line.rfind("PrinterEnabled", 0) != 0)
            cookies += line + "\n";
    }
    return cookies;
}

struct Command {
    const char* line;
    const char* expected;  // the host's EXPECT event for it ("" when it sends nothing)
};

TEST(StandinSettings, ToolbarCommandsReachTheHostAndStoreTheirCookies)
{
    const Command commands[] = {
        {"speed auto", ""},
        {"speed slow", "RCTL 305 15000000"},
        {"speed fast", "RCTL 305 17000000"},
        {"quality 0", "RCTL 305 18000000"},
        {"quality 1", "RCTL 305 19000000"},
        {"quality 2", "RCTL 305 1a000000"},
        {"quality 3", "RCTL 305 1b000000"},
        {"quality 4", "RCTL 305 1f000000"},
        {"quality 7", ""},
        {"resolution 1024 768 16 0", "RCTL 306 1000000000040000 00030000"},
        {"resolution 800 600 24 1", "RCTL 306 1800000020030000 58020000"},
        {"resolution 640 480 8 2", "RCTL 306 0800000080020000 e0010000"},
        {"whiteboard", "RCTL 305 1c000000"},
        {"laser", "RCTL 305 20000000"},
        {"ctrlaltdel", "RCTL 305 01000000"},
        {"chat abc", "CLIP 309 61626300"},
        {"onthefly 3 1", "RCTL 315 0300000001000000"},
    };
    Strings steps = {transport_test::Waiting("BARRIER")};
    Strings expected;
    for (const Command& command : commands) {
        std::string what = command.expected;
        if (what.empty())
            continue;
        // The body words as the host script takes them: hex of the body, blanks removed.
        std::string body = what.substr(what.find(' ', 5) + 1);
        body.erase(std::remove(body.begin(), body.end(), ' '), body.end());
        const std::string head = what.substr(0, what.find(' ', 5));
        steps.push_back(transport_test::Waiting("EXPECT " + head + " hex:" + body));
        expected.push_back("1 ok " + head + " " + body + " count=1");
    }
    // The session starts on the fast link, whose event goes out once at the start; the
    // laser pointer did not switch the whiteboard off by its own event; the chat line is
    // one packet of 12 bytes.
    steps.push_back("EXPECT RCTL 305 u32:23 count=2 exact");
    steps.push_back("EXPECT RCTL 305 u32:29 count=0 exact");
    steps.push_back("EXPECT CLIP 309 count=1 exact");
    expected.insert(expected.end(),
                    {"1 ok RCTL 305 17000000 count=2", "1 ok RCTL 305 1d000000 count=0", "1 ok CLIP 309 count=1"});

    test_files::TempDir home("km-standin-settings");
    transport_test::TestHost host(HostOptions(steps));
    ASSERT_GT(host.port(), 0);
    const std::string png = home.path() + "/screen.png";
    mmtest::PeerProcess standin = StartStandin(home.path(), host.port(), {"--screen-png", png, "--netspeed", "3"});
    ASSERT_EQ(host.Event("BARRIER"), "1 ok");
    for (const Command& command : commands)
        ASSERT_TRUE(standin.WriteLine(command.line));
    for (const std::string& line : expected)
        EXPECT_EQ(host.Event("EXPECT"), line)
            << "the special events: " << testing::PrintToString(host.SeenEvents("SPECIAL"))
            << "\nthe stand-in's last lines: "
            << testing::PrintToString(standin.LastLines(30, 100, [](const std::string&) { return true; }));
    // Every special event in order: automatic speed and quality 7 sent nothing. While the
    // automatic link is chosen, the data the session is still taking in (the barrier's
    // packet, on a busy machine) may make it ask for the slow link once on its own,
    // since the host has reported no rate: that one request may stand anywhere after
    // the start's.
    const Strings specialsWanted = {"1 23", "1 21", "1 23", "1 24", "1 25", "1 26", "1 27", "1 31", "1 28",
                                    "1 32", "1 1"};
    const Strings specials = host.SeenEvents("SPECIAL");
    bool asWanted = specials == specialsWanted;
    for (size_t at = 1; !asWanted && at < specials.size() && specials.size() == specialsWanted.size() + 1; ++at) {
        Strings withoutIt = specials;
        withoutIt.erase(withoutIt.begin() + static_cast<std::ptrdiff_t>(at));
        asWanted = specials[at] == "1 21" && withoutIt == specialsWanted;
    }
    EXPECT_TRUE(asWanted) << testing::PrintToString(specials);
    const Strings packets = host.SeenEvents("PACKET");
    EXPECT_EQ(std::count(packets.begin(), packets.end(), "1 CLIP 309 12"), 1);

    // The thin magnifier on and off (the toolbar hears of it each time).
    ASSERT_TRUE(standin.WriteLine("magnifier 1"));
    EXPECT_FALSE(standin.WaitForLine("STANDIN magnifier 1").empty());
    ASSERT_TRUE(standin.WriteLine("magnifier 0"));
    EXPECT_FALSE(standin.WaitForLine("STANDIN magnifier 0").empty());
    ASSERT_TRUE(standin.WriteLine("quit"));
    EXPECT_EQ(standin.WaitExit(), 0);
    EXPECT_FALSE(host.Event("CLOSED").empty());

    EXPECT_EQ(Cookies(home.path()), "DorAvivNetSpeed = sz:3\nQualityCtrl = sz:7\nDorAvivScreenRes = sz:1024x768\n"
                                     "DorAvivScreenBits = sz:24 bits\n");
}

TEST(StandinSettings, InitialSettingsFollowTheRequestedScreenAndTheLinkMode)
{
    struct Run {
        const char* name;
        Strings options;
        int resolutions;  // 306 {16, 1024, 768}
        const char* link;  // the link's 305 body
    };
    const Run runs[] = {
        {"screen requested in the options, fast link",
         {"--supportsoptions", "1", "--screenres", "1024x768", "--screenbits", "16 bits", "--netspeed", "3"},
         0,
         "17000000"},
        {"screen requested after the handshake, slow link",
         {"--screenres", "1024x768", "--screenbits", "16 bits", "--netspeed", "1"},
         1,
         "15000000"},
        {"no depth requested, slow link", {"--screenres", "1024x768", "--netspeed", "0"}, 0, "15000000"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        test_files::TempDir home("km-standin-initial");
        Strings steps = {transport_test::Waiting("BARRIER"),
                         "EXPECT RCTL 306 hex:100000000004000000030000 count=" + std::to_string(run.resolutions) +
                             " exact",
                         "EXPECT RCTL 306 count=" + std::to_string(run.resolutions) + " exact",
                         "EXPECT RCTL 305 count=1 exact", std::string("EXPECT RCTL 305 hex:") + run.link +
                                                                " count=1 exact"};
        steps.push_back("CLOSE");
        transport_test::TestHost host(HostOptions(steps));
        ASSERT_GT(host.port(), 0);
        mmtest::PeerProcess standin = StartStandin(home.path(), host.port(), run.options);
        EXPECT_EQ(standin.WaitExit(), 0);
        EXPECT_EQ(host.Event("CLOSED"), "1 scripted CLOSE");
        for (const std::string& seen : host.SeenEvents("EXPECT"))
            EXPECT_EQ(seen.substr(0, 5), "1 ok ") << seen;
        EXPECT_EQ(host.SeenEvents("EXPECT").size(), 4u);
        // A screen requested by the page stores no cookie.
        EXPECT_EQ(Cookies(home.path()).find("DorAvivScreen"), std::string::npos);
    }
}

}  // namespace
