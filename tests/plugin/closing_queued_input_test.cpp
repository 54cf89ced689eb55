// The page goes while the host streams without pause and reads nothing until the test
// lets it: a clipboard write, the releases of a held key and button and the closing
// event still wait in the session's queues (its channel's ring is full). The browser's
// thread hands the connection to a closing thread and does not wait; once the host reads
// again it gets all of them, then the end of the connection. Before, the browser's thread
// closed the connection at once with the host's data unread, and the reset that answered
// it dropped what was still queued. Ten rounds, each with a browser and a host of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "input_in_browser_fixture.h"
#include "support/xclip.h"

namespace {

constexpr int kRounds = 10;
// The clipboard write: larger than a channel frame, far smaller than the ring.
constexpr size_t kClipboardChars = 3000;

// The host's CLIPBOARD line holds the text as UTF-16LE in hex, with its closing zero.
std::string Utf16Hex(const std::string& ascii)
{
    std::string hex;
    char pair[8];
    for (const char c : ascii) {
        std::snprintf(pair, sizeof pair, "%02x00", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex + "0000";
}

class QueuedAtThePagesEnd : public InputInBrowser {
protected:
    void Round(int round)
    {
        const std::string go = dir / ("go" + std::to_string(round));
        Lines options{"--session-step", "WANTCLIPBOARD"};
        // Shift+X tells the host to stop reading and to flood the session.
        const Lines holds = HostThatHolds("u32:1,0x58,0,0x20", go);
        options.insert(options.end(), holds.begin(), holds.end());
        ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 300x200x32 frames=1", options, "DESKTOP"));
        ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(320, 255)));
        const size_t mouseBefore = host->SeenEvents("MOUSE").size();
        // The rounds share the library's log: each waits for lines of its own.
        const size_t ringsFull = home.logCount("channel 5243544C is full");
        const size_t clipboardsSent = home.logCount("on its way to the host");
        Xdo("keydown shift");
        ASSERT_EQ(HostKey("1", "A0"), "0") << Tail();
        Xdo("mousedown 1 key x");
        ASSERT_EQ(plugin_test::WaitForHostEvent(*browser, *host, "HOLD"), "1 on") << Tail();
        ASSERT_TRUE(WaitForLog("channel 5243544C is full", ringsFull)) << "the ring did not fill\n" << Tail();

        const std::string text = "round " + std::to_string(round) + " " + std::string(kClipboardChars, 'q');
        km_test::XclipCopy copy(text);
        ASSERT_TRUE(copy.ok());
        ASSERT_TRUE(WaitForLog("on its way to the host", clipboardsSent)) << Tail();

        const int destroyMs = plugin_test::DestroyTimed(*browser);
        EXPECT_GE(destroyMs, 0) << Tail();
        EXPECT_LT(destroyMs, plugin_test::kDestroyHangMs);
        std::ofstream(go).close();
        ASSERT_TRUE(host->SeenTheSessionEnd(km_test::kProcessWaitMs)) << Tail();
        EXPECT_EQ(host->SeenEvents("CLOSED").size(), 1u) << "the connection did not end in order\n" << Tail();

        const Lines clipboards = host->SeenEvents("CLIPBOARD");
        ASSERT_EQ(clipboards.size(), 1u) << Tail();
        EXPECT_NE(clipboards[0].find(Utf16Hex(text)), std::string::npos) << "the clipboard came cut";
        EXPECT_EQ(HeldOnHost(), Lines{}) << "Shift stayed down on the host";
        EXPECT_EQ(PressesAndReleasesSince(mouseBefore, 1), "1 2") << Tail();
        const Lines special = host->SeenEvents("SPECIAL");
        EXPECT_NE(std::find(special.begin(), special.end(), "1 20"), special.end()) << "no closing event";
        EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, km_test::kProcessWaitMs)) << Tail();

        browser->send("quit");
        EXPECT_EQ(browser->waitForExit(), 0);
        browser.reset();
        host.reset();
        RunShell("xdotool mouseup 1 keyup shift");
    }
};

TEST_F(QueuedAtThePagesEnd, TheHostGetsTheClipboardTheReleasesAndTheClosingEventAfterTheClose)
{
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(Round(round));
    }
}

}  // namespace
