// The first end-to-end sessions: the test host's synthetic desktop shown by
// `standin --embed` in tools/embedhost's plug-in area (each a process of its own, on the
// suite's X server). After each desktop's last echo the canvas must show exactly the
// host's last frame at 100 percent, inside white centring margins; a format change
// re-lays out margins and bars; the host closing turns the canvas white; an allocation
// failure of the screen image shows white until the next good format; the zoom
// commands change the layout; quitting kills the running session within 2 s. A scripted
// text-console screen shows in the canvas exactly as drawn straight from the fonts. The
// host's cursor shape is the pointer's image over the picture; the magnifier's lens shows
// the screen at 100 percent around the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../toolkit/window_test_support.h"
#include "../../transport/testhost_fixture.h"
#include "../../xtcp/peer_process.h"
#include "../support/host_session_fixture.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "../support/standin_command.h"
#include "../support/standin_session.h"
#include "support/embed_host.h"
#include "support/gui_loop.h"
#include "base/utf8_text.h"
#include "transport/kmc_context.h"

namespace {

using Strings = std::vector<std::string>;

using session_test::HostOptions;
using toolkit_test::PixelOf;

// Pixels that differ between the area (width x height at x, y) of `shot` and the same
// size at (hx, hy) of the host's picture (compare -metric AE); -1 when compare failed.
long Differing(const std::string& shot, int x, int y, const std::string& host, int hx, int hy, int width, int height)
{
    const auto crop = [&](const std::string& path, int left, int top) {
        return ShellQuote(path + "[" + std::to_string(width) + "x" + std::to_string(height) + "+" +
                          std::to_string(left) + "+" + std::to_string(top) + "]");
    };
    const CommandResult run =
        RunShell("compare -metric AE " + crop(shot, x, y) + " " + crop(host, hx, hy) + " null:");
    if (run.exitCode != 0 && run.exitCode != 1)
        return -1;
    try {
        return static_cast<long>(std::stod(run.err));
    } catch (...) {
        return -1;
    }
}

// The X server's current cursor as cursor_image.py reads it through XFixes: the line
// "WIDTH HEIGHT XHOT YHOT", then the rows of ARGB words; empty when it cannot be read.
Strings CursorImage(const std::string& file)
{
    if (RunShell(KM_PYTHON " " + ShellQuote(KM_SOURCE_DIR "/tests/support/cursor_image.py") + " " +
                 ShellQuote(file))
            .exitCode != 0)
        return {};
    std::ifstream in(file);
    Strings lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The test host's default cursor pattern as the X server shows it: rows from the top
// down (the host sends them bottom first), a transparent border, opaque colours inside.
Strings HostCursorRows(int width, int height)
{
    Strings rows;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        std::string line;
        for (int x = 0; x < width; ++x) {
            const bool border = x == 0 || x == width - 1 || y == 0 || y == height - 1;
            const unsigned argb = border ? 0u
                                         : 0xFF000000u | (x * 37 & 0xFF) << 16 | (y * 59 & 0xFF) << 8 |
                                               ((x + y) * 11 & 0xFF);
            char word[10];
            std::snprintf(word, sizeof word, "%08x", argb);
            line += (x ? " " : "") + std::string(word);
        }
        rows.push_back(line);
    }
    return rows;
}

// The stand-in on the embed host's plug-in area, in a session with the host.
class EmbeddedSession {
public:
    // The stand-in ends itself after lifetimeSeconds.
    EmbeddedSession(int width, int height, const Strings& steps, int lifetimeSeconds = 120)
        : embed(width, height), host(HostOptions(steps)), socket(embed.waitForSocket())
    {
        if (socket == 0 || host.port() <= 0)
            return;
        standin = std::make_unique<mmtest::PeerProcess>(
            Strings{"/bin/sh", "-c",
                    "exec " + session_test::StandinCommand() + " --embed " + std::to_string(socket) +
                        " --host 127.0.0.1 --port " + std::to_string(host.port()) +
                        " --sslok 0 --commv 3 --lifetime " + std::to_string(lifetimeSeconds) + " 2>&1"},
            true);
    }
    bool started() const { return standin != nullptr; }

    // A snapshot of the plug-in area.
    std::string Snapshot()
    {
        const std::string path = dir / ("shot" + std::to_string(++shots) + ".png");
        embed.send("snapshot " + path);
        return embed.waitFor("EMBEDHOST SNAPSHOT").empty() ? std::string() : path;
    }
    // Snapshots until `good` holds for one (at most 15 s); the last snapshot.
    template <class F>
    std::string SnapshotUntil(F&& good)
    {
        std::string shot;
        for (int attempt = 0; attempt < 150; ++attempt) {
            shot = Snapshot();
            if (!shot.empty() && good(shot))
                return shot;
            km_test::RunLoopFor(100);
        }
        return shot;
    }
    // The stand-in's next line that starts so.
    std::string Line(const std::string& prefix, int timeoutMs = km_test::kProcessWaitMs)
    {
        return standin->WaitForLine(prefix, timeoutMs);
    }
    std::string Layout()
    {
        standin->WriteLine("layout");
        return Line("STANDIN layout ").substr(15);
    }
    // Reads the stand-in's output to its end, so that it never waits on a full pipe (a
    // sanitizer's report is long), and returns its exit code.
    int WaitForEnd()
    {
        standin->WaitForLine("\x01");  // no line starts so
        return standin->WaitExit();
    }
    int Quit()
    {
        standin->WriteLine("quit");
        return WaitForEnd();
    }
    std::string Output() const
    {
        std::string text;
        for (const std::string& line : standin->SeenLines())
            text += line + "\n";
        return text;
    }

    test_files::TempDir dir{"km-canvas-session"};
    km_test::EmbedHost embed;
    transport_test::TestHost host;
    unsigned long socket;
    std::unique_ptr<mmtest::PeerProcess> standin;
    int shots = 0;
};

bool AllWhite(const std::string& shot, const std::vector<std::pair<int, int>>& points)
{
    for (const auto& [x, y] : points) {
        if (PixelOf(shot, x, y) != 0xFFFFFF)
            return false;
    }
    return true;
}

TEST(CanvasSession, ShowsTheHostsFramesFollowsAFormatChangeAndTurnsWhiteWhenTheHostCloses)
{
    test_files::TempDir pictures("km-canvas-pictures");
    const std::string first = pictures / "first.png";
    const std::string second = pictures / "second.png";
    EmbeddedSession session(1100, 800,
                            {"DESKTOP 1024x768x32 frames=4 compression=zlib init=zlib png=" + first,
                             "EXPECT RCTL 315 count=1 timeout=60000",
                             "DESKTOP 1280x1024x32 frames=3 compression=zlib init=zlib png=" + second,
                             "EXPECT RCTL 315 count=2 timeout=60000", "CLOSE"});
    ASSERT_TRUE(session.started());
    const std::string desktop = session.host.Event("DESKTOP");
    ASSERT_EQ(desktop.substr(0, 4), "1 ok") << desktop << session.Output();

    // 1024 x 768 in 1100 x 800: margins of 38 and 16, no bars, the picture exactly the
    // host's last frame, white around it.
    std::string shot = session.SnapshotUntil(
        [&](const std::string& s) { return Differing(s, 38, 16, first, 0, 0, 1024, 768) == 0; });
    EXPECT_EQ(Differing(shot, 38, 16, first, 0, 0, 1024, 768), 0) << session.Output();
    EXPECT_TRUE(AllWhite(shot, {{0, 0}, {37, 400}, {1062, 400}, {1099, 799}, {500, 15}, {500, 784}}));
    EXPECT_EQ(session.Layout(), "margins=38,16 scroll=0,0 page=0,0 bars=0,0 zoom=100 shown=1");
    // The canvas takes input once the connecting dialog is ready.
    EXPECT_NE(session.Output().find("STANDIN onConnectingDialogSetState 2\nSTANDIN canvas enabled\n"),
              std::string::npos);

    // 1280 x 1024: both bars; the view stays around the remote point that was in the
    // middle (512, 384), kept inside the picture.
    ASSERT_TRUE(session.standin->WriteLine("syncclip 1"));
    const std::string changed = session.host.Event("DESKTOP");
    ASSERT_EQ(changed.substr(0, 4), "1 ok") << changed << session.Output();
    std::string layout;
    int pageX = 0, pageY = 0, scrollX = 0, scrollY = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        layout = session.Layout();
        int marginX = -1, marginY = -1, barH = 0, barV = 0, zoom = 0, shown = 0;
        if (std::sscanf(layout.c_str(), "margins=%d,%d scroll=%d,%d page=%d,%d bars=%d,%d zoom=%d shown=%d", &marginX,
                        &marginY, &scrollX, &scrollY, &pageX, &pageY, &barH, &barV, &zoom, &shown) == 10 &&
            marginX == 0 && marginY == 0 && barH == 1 && barV == 1 && zoom == 100 && shown == 1)
            break;
        km_test::RunLoopFor(100);
    }
    ASSERT_GT(pageX, 0) << layout;
    ASSERT_GT(pageY, 0) << layout;
    EXPECT_LT(pageX, 1100) << layout;
    EXPECT_LT(pageY, 800) << layout;
    EXPECT_EQ(scrollX, std::max(0, 512 - pageX / 2)) << layout;
    EXPECT_EQ(scrollY, std::max(0, 384 - pageY / 2)) << layout;
    shot = session.SnapshotUntil(
        [&](const std::string& s) { return Differing(s, 0, 0, second, scrollX, scrollY, pageX, pageY) == 0; });
    EXPECT_EQ(Differing(shot, 0, 0, second, scrollX, scrollY, pageX, pageY), 0) << layout;

    // The host closes: the dialog's disconnected texts, and the canvas turns white.
    ASSERT_TRUE(session.standin->WriteLine("syncclip 1"));
    EXPECT_FALSE(session.host.Event("CLOSED").empty());
    CKMContext catalogue;
    catalogue.LoadMsgs();
    const std::string title = session.Line("STANDIN onConnectingDialogSetTitle ");
    EXPECT_EQ(title, "STANDIN onConnectingDialogSetTitle " + km::EncodeUtf8(catalogue.GetMsg(8).GetString()));
    const std::string caption = session.Line("STANDIN onConnectingDialogSetCaption ");
    EXPECT_EQ(caption, "STANDIN onConnectingDialogSetCaption " + km::EncodeUtf8(catalogue.GetMsg(413).GetString()));
    EXPECT_FALSE(session.Line("STANDIN onConnectingDialogDisconnected").empty()) << session.Output();
    const std::vector<std::pair<int, int>> spread = {{0, 0}, {300, 300}, {550, 400}, {1000, 700}, {pageX - 1, pageY - 1}};
    shot = session.SnapshotUntil([&](const std::string& s) { return AllWhite(s, spread); });
    EXPECT_TRUE(AllWhite(shot, spread));

    EXPECT_EQ(session.Quit(), 0) << session.Output();
}

TEST(CanvasSession, ZoomsShowsWhiteWhileOutOfMemoryAndQuitsARunningSessionWithinTwoSeconds)
{
    test_files::TempDir pictures("km-canvas-pictures");
    const std::string first = pictures / "first.png";
    const std::string last = pictures / "last.png";
    EmbeddedSession session(500, 400,
                            {"DESKTOP 400x300x32 frames=3 compression=zlib init=zlib png=" + first,
                             "EXPECT RCTL 315 count=1 timeout=60000",
                             "DESKTOP 400x300x16 frames=2 compression=zlib init=zlib",
                             "EXPECT RCTL 315 count=2 timeout=60000",
                             "DESKTOP 400x300x32 frames=3 compression=zlib init=zlib png=" + last,
                             "EXPECT RCTL 315 count=3 timeout=60000"});
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.host.Event("DESKTOP").substr(0, 4), "1 ok") << session.Output();
    std::string shot = session.SnapshotUntil(
        [&](const std::string& s) { return Differing(s, 50, 50, first, 0, 0, 400, 300) == 0; });
    EXPECT_EQ(Differing(shot, 50, 50, first, 0, 0, 400, 300), 0) << session.Output();

    // Zoom 50: a 200 x 150 picture in the middle; back at 100 as before.
    ASSERT_TRUE(session.standin->WriteLine("zoom 50"));
    EXPECT_EQ(session.Line("STANDIN zoom "), "STANDIN zoom 50 auto 0");
    EXPECT_EQ(session.Layout(), "margins=150,125 scroll=0,0 page=0,0 bars=0,0 zoom=50 shown=1");
    ASSERT_TRUE(session.standin->WriteLine("zoom 100"));
    EXPECT_EQ(session.Line("STANDIN zoom "), "STANDIN zoom 100 auto 0");
    EXPECT_EQ(session.Layout(), "margins=50,50 scroll=0,0 page=0,0 bars=0,0 zoom=100 shown=1");

    // The next screen image (a new format: an unchanged one keeps its image) cannot be
    // allocated: white, and the session goes on.
    ASSERT_TRUE(session.standin->WriteLine("failalloc 1"));
    ASSERT_FALSE(session.Line("STANDIN command failalloc 1").empty());
    ASSERT_TRUE(session.standin->WriteLine("syncclip 1"));
    EXPECT_EQ(session.host.Event("DESKTOP").substr(0, 4), "1 ok") << session.Output();
    const std::vector<std::pair<int, int>> spread = {{60, 60}, {250, 200}, {440, 340}};
    shot = session.SnapshotUntil([&](const std::string& s) { return AllWhite(s, spread); });
    EXPECT_TRUE(AllWhite(shot, spread));
    EXPECT_EQ(session.Layout(), "margins=50,50 scroll=0,0 page=0,0 bars=0,0 zoom=100 shown=0");
    // The next good format shows the picture again.
    ASSERT_TRUE(session.standin->WriteLine("syncclip 1"));
    EXPECT_EQ(session.host.Event("DESKTOP").substr(0, 4), "1 ok") << session.Output();
    shot = session.SnapshotUntil(
        [&](const std::string& s) { return Differing(s, 50, 50, last, 0, 0, 400, 300) == 0; });
    EXPECT_EQ(Differing(shot, 50, 50, last, 0, 0, 400, 300), 0) << session.Output();

    // Quitting kills the running session: its thread is joined within 2 s.
    ASSERT_TRUE(session.standin->WriteLine("quit"));
    const std::string stopped = session.Line("STANDIN session stopped kill=");
    ASSERT_FALSE(stopped.empty()) << session.Output();
    EXPECT_LT(std::stoi(stopped.substr(29)), 2000) << stopped;
    EXPECT_EQ(session.WaitForEnd(), 0) << session.Output();
}

// The host turns the console on (107) and sends a scripted 80 x 25 screen (204): the
// canvas shows it, cursor included, pixel for pixel as console_golden.py draws it from
// the PSF fonts, centred in the plug-in area.
TEST(CanvasSession, ShowsAScriptedConsoleScreenAsDrawnFromTheFonts)
{
    test_files::TempDir pictures("km-canvas-console");
    const std::string stream = pictures / "screen.bin";
    const std::string golden = pictures / "golden.png";
    std::string fonts = KM_CONSOLE_FONTS;
    std::replace(fonts.begin(), fonts.end(), ',', ' ');
    const std::string script = std::string(KM_SOURCE_DIR) + "/tests/session/console/console_golden.py";
    const CommandResult drawn =
        RunShell(KM_PYTHON " " + ShellQuote(script) + " " + ShellQuote(stream) + " " + ShellQuote(golden) + " " + fonts);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const std::string screen = test_files::ReadBytes(stream);
    ASSERT_GT(screen.size(), 100u);

    EmbeddedSession session(700, 460,
                            {"PACKET RCTL 107", "PACKET RCTL 204 hex:" + session_test::Hex(screen), "BARRIER"});
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.host.Event("BARRIER").substr(0, 4), "1 ok") << session.Output();

    // 640 x 400 in 700 x 460: margins of 30 on every side.
    const std::string shot = session.SnapshotUntil(
        [&](const std::string& s) { return Differing(s, 30, 30, golden, 0, 0, 640, 400) == 0; });
    EXPECT_EQ(Differing(shot, 30, 30, golden, 0, 0, 640, 400), 0) << session.Output();

    EXPECT_EQ(session.Quit(), 0) << session.Output();
}

// The canvas changes hands between the screen and the console renderers 240 times while
// it paints and the pointer moves over it: the console goes on (107), a resize to
// 160 x 50 that ends the update makes its renderer ready and painted (204), and it goes
// off (106), twice a round for sixty rounds. The stand-in (instrumented like the suite
// in the sanitizer builds) must end cleanly, with no sanitizer report.
TEST(CanvasSession, TheCanvasChangesHandsWhilePaintingAndThePointerMoves)
{
    Strings steps = {"DESKTOP 300x300x32 frames=1"};
    for (int round = 0; round < 2 * 60; ++round)
        steps.insert(steps.end(), {"PACKET RCTL 107", "PACKET RCTL 204 hex:0100a00032ff", "PACKET RCTL 106"});
    // 240 renderers made and painted take over a minute under ThreadSanitizer on a busy
    // machine: the bounds (within the test host's lifetime of 300 s) are for a session
    // that hangs.
    steps.push_back("BARRIER timeout=240000");
    EmbeddedSession session(500, 400, steps, 280);
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.host.Event("DESKTOP").substr(0, 4), "1 ok") << session.Output();
    std::string moves;
    for (int i = 0; i < 3000; ++i)
        moves += " mousemove --window " + std::to_string(session.socket) + " " + std::to_string(60 + i * 7 % 380) +
                 " " + std::to_string(40 + i * 5 % 320) + " sleep 0.01";
    mmtest::PeerProcess pointer({"/bin/sh", "-c", "exec xdotool" + moves});
    EXPECT_EQ(session.host.Event("BARRIER", 250000).substr(0, 4), "1 ok") << session.Output();
    pointer.Stop();

    EXPECT_EQ(session.Quit(), 0) << session.Output();
    EXPECT_EQ(session.Output().find("Sanitizer"), std::string::npos) << session.Output();
}

TEST(CanvasSession, ThePointerOverThePictureShowsTheHostsCursorShape)
{
    EmbeddedSession session(500, 400,
                            {"DESKTOP 400x300x32 frames=1 compression=zlib init=zlib", "CURSOR 12x9 hot=3,4"});
    ASSERT_TRUE(session.started());
    ASSERT_FALSE(session.host.Event("SCRIPT-DONE").empty()) << session.Output();
    const Strings expected = HostCursorRows(12, 9);
    // The pointer onto the picture (margins of 50): the canvas takes the host's shape.
    const std::string file = session.dir / "cursor.txt";
    Strings shown;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int x = 200 + attempt % 2;
        RunShell("xdotool mousemove --window " + std::to_string(session.socket) + " " + std::to_string(x) + " 150");
        km_test::RunLoopFor(100);
        shown = CursorImage(file);
        if (shown.size() == expected.size() + 1 && shown[0] == "12 9 3 4")
            break;
    }
    ASSERT_FALSE(shown.empty()) << session.Output();
    EXPECT_EQ(shown[0], "12 9 3 4") << session.Output();
    // The server keeps premultiplied channels, which may round one step down.
    ASSERT_EQ(shown.size(), expected.size() + 1);
    for (size_t row = 0; row < expected.size(); ++row) {
        std::istringstream got(shown[row + 1]), want(expected[row]);
        std::string gotWord, wantWord;
        for (int x = 0; want >> wantWord; ++x) {
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(x));
            ASSERT_TRUE(got >> gotWord);
            const unsigned long gotPixel = std::stoul(gotWord, nullptr, 16);
            const unsigned long wantPixel = std::stoul(wantWord, nullptr, 16);
            for (int shift : {24, 16, 8, 0}) {
                const long difference =
                    static_cast<long>(gotPixel >> shift & 0xFF) - static_cast<long>(wantPixel >> shift & 0xFF);
                EXPECT_LE(std::labs(difference), 1) << gotWord << " for " << wantWord;
            }
        }
        EXPECT_FALSE(got >> gotWord) << "row " << row << " is wider";
    }

    EXPECT_EQ(session.Quit(), 0) << session.Output();
}

TEST(CanvasSession, TheMagnifierShowsTheScreenAt100PercentAroundThePointer)
{
    test_files::TempDir pictures("km-canvas-pictures");
    const std::string picture = pictures / "picture.png";
    EmbeddedSession session(500, 400, {"DESKTOP 1000x800x32 frames=1 compression=zlib init=zlib png=" + picture});
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.host.Event("DESKTOP").substr(0, 4), "1 ok") << session.Output();
    // Zoom 50: the picture fills the 500 x 400 canvas.
    ASSERT_TRUE(session.standin->WriteLine("zoom 50"));
    EXPECT_EQ(session.Line("STANDIN zoom "), "STANDIN zoom 50 auto 0");
    EXPECT_EQ(session.Layout(), "margins=0,0 scroll=0,0 page=0,0 bars=0,0 zoom=50 shown=1");
    ASSERT_TRUE(session.standin->WriteLine("magnifier 1"));
    EXPECT_EQ(session.Line("STANDIN magnifier "), "STANDIN magnifier 1");

    // The lens follows the pointer to (300, 200), the screen's (600, 400): its 198 x 198
    // inside, from window (201, 101), is the screen from (501, 301), in a black frame
    // from (200, 100) to (399, 299).
    const auto lensShown = [&](const std::string& shot) {
        return Differing(shot, 201, 101, picture, 501, 301, 198, 198) == 0;
    };
    std::string shot;
    for (int attempt = 0; attempt < 50 && !lensShown(shot); ++attempt) {
        RunShell("xdotool mousemove --window " + std::to_string(session.socket) + " " +
                 std::to_string(299 + attempt % 2) + " 200 mousemove --window " + std::to_string(session.socket) +
                 " 300 200");
        km_test::RunLoopFor(200);
        shot = session.Snapshot();
    }
    EXPECT_EQ(Differing(shot, 201, 101, picture, 501, 301, 198, 198), 0) << session.Output();
    EXPECT_EQ(PixelOf(shot, 300, 200), PixelOf(picture, 600, 400));
    EXPECT_EQ(PixelOf(shot, 201, 101), PixelOf(picture, 501, 301));
    for (int along = 100; along < 300; along += 11) {
        SCOPED_TRACE(along);
        EXPECT_EQ(PixelOf(shot, 200, along), 0);
        EXPECT_EQ(PixelOf(shot, 399, along), 0);
        EXPECT_EQ(PixelOf(shot, along + 100, 100), 0);
        EXPECT_EQ(PixelOf(shot, along + 100, 299), 0);
    }

    EXPECT_EQ(session.Quit(), 0) << session.Output();
}

}  // namespace
