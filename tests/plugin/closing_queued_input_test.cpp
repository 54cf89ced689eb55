// The page goes while the session still has a clipboard write, the releases of a held
// key and a held button and the closing event to send, against hosts that take the
// client's data in different ways. The browser's thread hands the connection to a
// closing thread and does not wait; that thread writes out what was queued and closes in
// order. A host that takes the data, however slowly, gets all of it, then the close
// alert (over TLS), then the end of the stream; a host that takes nothing more leaves the
// close to give up, and the log says how much of the client's data it lost. Before, the
// browser's thread closed the connection at once with the host's data unread, and the
// reset that answered it dropped what was still queued; later the closing thread gave up
// after two fixed bounds of 5 s while the host still took the data, and its close with
// the host's data unread dropped the kernel's send queue just the same. Each round has
// a browser and a host of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <string>

#include "input_in_browser_fixture.h"
#include "support/xclip.h"

namespace {

// Letters the clipboard's compression cannot squeeze much: a million of them (2 MB as the
// clipboard's UTF-16) leave 0.96 MB on the wire. (Within one X request of the suite's X
// server: a larger copy comes in pieces, whose last one GTK 2 itself loses.)
constexpr size_t kPagesEndClipboardChars = 1000000;
std::string ClipboardText(int round, size_t chars)
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    std::mt19937 random(static_cast<unsigned>(round));
    std::string text = "round " + std::to_string(round) + " ";
    while (text.size() < chars)
        text += kAlphabet[random() % 64];
    return text;
}

// Host options once it has the X typed under Shift: the steps of its behaviour.
Lines OnceTheXCame(const Lines& steps)
{
    Lines options{"--rcvbuf", "4096", "--mss", "536", "--io-timeout", std::to_string(km_test::kProcessWaitMs / 1000),
                  "--session-step", "WANTCLIPBOARD max=4194304", "--session-step",
                  transport_test::Waiting("EXPECT RCTL 301 u32:1,0x58,0,0x20")};
    for (const std::string& step : steps)
        options.insert(options.end(), {"--session-step", step});
    return options;
}

// The host's screen stream: about 100 KiB a second, whether the client reads or not.
constexpr const char* kStreaming = "STREAMING bps=102400";

struct HostBehaviour {
    const char* name;
    const char* testName;
    int rounds;
    bool tls;
    size_t clipboardChars;
    // The host's options; `go` is the file that ends a hold.
    Lines (*options)(const std::string& go);
    const char* begun;     // the host's event that tells its behaviour has begun
    bool ringFills;        // the page goes once the session's RCTL ring is full
    bool takesEverything;  // the host takes all the client sends, in the end
};

void PrintTo(const HostBehaviour& behaviour, std::ostream* out)
{
    *out << behaviour.name;
}

const HostBehaviour kBehaviours[] = {
    // Nothing read until the page has gone, while the host floods the session with
    // packets 201 (their echoes fill the session's RCTL ring); then all of it.
    {"holds until the page has gone, then reads", "HoldsThenReads", 10, false, 3000,
     [](const std::string& go) {
         return OnceTheXCame({"HOLD " + go, "PACKET RCTL 201 repeat=200000 pack", transport_test::Waiting("BARRIER")});
     },
     "HOLD", true, true},
    // The write takes about 10 s, twice the close's old bounds.
    {"streams and reads 100 KiB/s throughout", "StreamsAndReadsSlowly", 10, true, kPagesEndClipboardChars,
     [](const std::string&) { return OnceTheXCame({"READPACE bps=102400", kStreaming}); }, "READPACE", false, true},
    {"streams and stops reading altogether", "StreamsAndStopsReading", 2, true, kPagesEndClipboardChars,
     [](const std::string&) { return OnceTheXCame({"HOLD /nonexistent/km-closing-hold", kStreaming}); }, "HOLD", false,
     false},
};

// The log's line that says how much of the client's data the host did not get.
const std::regex kLossLine(R"([0-9]+ bytes? of the session's data (never )?reached the host|)"
                           R"(the host did not (receive|take) (at least )?[0-9]+ bytes)");

class QueuedAtThePagesEnd : public InputInBrowser, public ::testing::WithParamInterface<HostBehaviour> {
protected:
    // Over TLS every round's host shows the same certificate: the rounds share the home,
    // whose stored connect options hold the machine's certificate.
    Lines SameCertificate()
    {
        const std::string cert = dir / "host.pem", key = dir / "host.key";
        if (!std::ifstream(cert).good())
            RunShell("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                     " -days 2 -subj /CN=testhost 2>/dev/null");
        return {"--cert", cert, "--key", key};
    }

    void Round(const HostBehaviour& behaviour, int round)
    {
        const std::string go = dir / ("go" + std::to_string(round));
        overTls = behaviour.tls;
        Lines options = behaviour.options(go);
        if (behaviour.tls) {
            const Lines certificate = SameCertificate();
            options.insert(options.begin(), certificate.begin(), certificate.end());
        }
        ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 300x200x32 frames=1", options, "DESKTOP"));
        ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(320, 255)));
        const size_t mouseBefore = host->SeenEvents("MOUSE").size();
        // The rounds share the library's log: each waits for lines of its own.
        const size_t ringsFull = home.logCount("channel 5243544C is full");
        const size_t clipboardsSent = home.logCount("on its way to the host");
        Xdo("keydown shift");
        ASSERT_EQ(HostKey("1", "A0"), "0") << Tail();
        Xdo("mousedown 1 key x");
        ASSERT_FALSE(plugin_test::WaitForHostEvent(*browser, *host, behaviour.begun).empty()) << Tail();
        if (behaviour.ringFills) {
            ASSERT_TRUE(WaitForLog("channel 5243544C is full", ringsFull)) << "the ring did not fill\n" << Tail();
        }

        const std::string text = ClipboardText(round, behaviour.clipboardChars);
        km_test::XclipCopy copy(text);
        ASSERT_TRUE(copy.ok());
        ASSERT_TRUE(WaitForLog("on its way to the host", clipboardsSent)) << Tail();

        const int destroyMs = plugin_test::DestroyTimed(*browser);
        EXPECT_GE(destroyMs, 0) << Tail();
        EXPECT_LT(destroyMs, plugin_test::kDestroyHangMs);
        std::ofstream(go).close();
        const std::string connection = host->SessionConnection();
        ASSERT_TRUE(host->SeenAnEnd(connection, km_test::kProcessWaitMs)) << Tail();
        if (behaviour.takesEverything) {
            // The close alert (over TLS) came, then the end of the stream.
            const Lines ends = host->SeenEvents("CLOSED");
            EXPECT_EQ(ends, Lines{connection + (behaviour.tls ? " close alert" : " end of stream")})
                << "the connection did not end in order\n" << Tail();
            const Lines clipboards = host->SeenEvents("CLIPBOARD");
            ASSERT_EQ(clipboards.size(), 1u) << Tail();
            EXPECT_NE(clipboards[0].find(Utf16Hex(text)), std::string::npos) << "the clipboard came cut";
            EXPECT_EQ(HeldOnHost(), Lines{}) << "Shift stayed down on the host";
            EXPECT_EQ(PressesAndReleasesSince(mouseBefore, 1), "1 2") << Tail();
            const Lines special = host->SeenEvents("SPECIAL");
            EXPECT_NE(std::find(special.begin(), special.end(), connection + " 20"), special.end())
                << "no closing event";
            EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, km_test::kProcessWaitMs)) << Tail();
        } else {
            EXPECT_TRUE(plugin_test::WaitForLog(*browser, home, [](const std::string& log) {
                return std::regex_search(log, kLossLine);
            })) << "the log does not say what the close lost\n" << Tail();
        }

        const auto quit = std::chrono::steady_clock::now();
        browser->send("quit");
        EXPECT_EQ(browser->waitForExit(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::milliseconds(plugin_test::kDestroyHangMs))
            << "the browser's end waited for the close";
        browser.reset();
        host.reset();
        RunShell("xdotool mouseup 1 keyup shift");
    }
};

TEST_P(QueuedAtThePagesEnd, TheHostGetsWhatWasQueuedOrTheLogSaysWhatWasLost)
{
    const HostBehaviour& behaviour = GetParam();
    for (int round = 1; round <= behaviour.rounds; ++round) {
        SCOPED_TRACE(std::string(behaviour.name) + ", round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(Round(behaviour, round));
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, QueuedAtThePagesEnd, ::testing::ValuesIn(kBehaviours),
                         [](const ::testing::TestParamInfo<HostBehaviour>& info) { return info.param.testName; });

}  // namespace
