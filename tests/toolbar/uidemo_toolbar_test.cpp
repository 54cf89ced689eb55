// The test bed's toolbar and nubbin scenes on the suite's X server: each skin puts the
// toolbar across the top of the host (a child window or a top-level popup), from the close
// button at the right edge to the white computer name at the left, over the bar's own
// background; the nubbin is the 200 x 8 strip at (540, 0) of the 1280-pixel screen, and a
// pointer resting on it there gives the dwell. The handler scene: the ribbon opens
// right-aligned under the toolbar and stays on the screen; the quick-link menu's borders
// and shades, and its entry opening its sub-menu under a resting pointer. In full screen a
// press in the canvas slides the toolbar away and the nubbin shows at (540, 0); a resting
// pointer or a press on it brings the toolbar back and gives the canvas the keyboard;
// pinned, the press closes the ribbon only; windowed, the toolbar stays, and its own
// full-screen button takes it to full screen and back through the owner's rebuild.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/line_process.h"
#include "window_test_support.h"

namespace {

using toolkit_test::Xdotool;

using toolkit_test::ReportedBox;

// The scene's lines: the host, its X windows and its elements, in screen coordinates.
struct SceneLines {
    ReportedBox host;
    std::map<unsigned, ReportedBox> windows;
    std::map<unsigned, unsigned long> xids;
    std::map<unsigned, ReportedBox> elements;

    explicit SceneLines(const std::string& lines)
    {
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            unsigned id = 0;
            unsigned long xid = 0;
            ReportedBox box;
            if (std::sscanf(line.c_str(), "UIDEMO WINDOW %u %lu %d %d %d %d", &id, &xid, &box.x, &box.y, &box.width,
                            &box.height) == 6) {
                windows[id] = box;
                xids[id] = xid;
            } else if (std::sscanf(line.c_str(), "UIDEMO WINDOW %d %d %d %d", &box.x, &box.y, &box.width,
                                   &box.height) == 4) {
                host = box;
            } else if (std::sscanf(line.c_str(), "UIDEMO ELEMENT %u %d %d %d %d", &id, &box.x, &box.y, &box.width,
                                   &box.height) == 5) {
                elements[id] = box;
            }
        }
    }
};

// Where xwininfo says the X window is.
ReportedBox XWindowBox(unsigned long xid)
{
    const toolkit_test::XWindowBox box = toolkit_test::XWindowGeometry(xid);
    return {box.x, box.y, box.width, box.height};
}

uint32_t Rgb(GdkPixbuf* pixbuf, int x, int y)
{
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// The nubbin's X window: the 200 x 8 strip at (540, 0), the top centre of the screen.
void ExpectNubbinStrip(unsigned long xid)
{
    const ReportedBox strip = XWindowBox(xid);
    EXPECT_EQ(strip.x, 540);
    EXPECT_EQ(strip.y, 0);
    EXPECT_EQ(strip.width, 200);
    EXPECT_EQ(strip.height, 8);
}

class UiDemoToolbar : public testing::TestWithParam<const char*> {};

TEST_P(UiDemoToolbar, SkinPutsTheToolbarAcrossTheTopOfTheHost)
{
    toolkit_test::TempFolder folder;
    const std::string path = folder.file("toolbar.png");
    FILE* pipe = popen((std::string(UIDEMO_PATH) + " toolbar --skin " + GetParam() + " --shot " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string lines;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        lines += line;
    ASSERT_EQ(pclose(pipe), 0) << lines;
    SceneLines scene(lines);

    // The toolbar's own X window (the popup's is a top-level) over the host's top 30 rows.
    ASSERT_EQ(scene.windows.count(1), 1u) << lines;
    const ReportedBox bar = scene.windows[1];
    EXPECT_EQ(bar.x, scene.host.x);
    EXPECT_EQ(bar.y, scene.host.y);
    EXPECT_EQ(bar.width, scene.host.width);
    EXPECT_EQ(bar.height, 30);
    // From the close button at the right edge to the name at the left, icons between.
    const ReportedBox close = scene.elements[5], name = scene.elements[138], links = scene.elements[13];
    EXPECT_EQ(close.x + close.width, scene.host.x + scene.host.width);
    EXPECT_EQ(name.x, scene.host.x);
    // Buttons, quick links and name, the menu button and the icons (one shares the full-screen
    // button's id).
    EXPECT_EQ(scene.elements.size(), 7u + 1u + 13u) << lines;
    for (unsigned icon : {18u, 19u, 20u, 22u, 23u, 25u, 29u, 30u, 31u, 32u, 33u, 35u, 36u, 37u})
        EXPECT_GT(scene.elements[icon].x, links.x) << icon;

    // Drawn: the bar's background in the spacer left of the quick links as at the Options
    // button's edge (not the host's grey), white in the name.
    GdkPixbuf* shot = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    const int spacerX = links.x - 3 - scene.host.x, optionsX = scene.elements[7].x + 2 - scene.host.x;
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(Rgb(shot, spacerX, y), Rgb(shot, optionsX, y)) << y;
        EXPECT_NE(Rgb(shot, spacerX, y), 0xD0D0D0u) << y;
    }
    int white = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < name.width; ++x)
            white += Rgb(shot, name.x - scene.host.x + x, y) == 0xFFFFFF;
    EXPECT_GT(white, 20);
    g_object_unref(shot);
}

INSTANTIATE_TEST_SUITE_P(Skins, UiDemoToolbar, testing::Values("0", "2"));

TEST(UiDemoNubbin, StripAtTheTopCentreDwellsUnderARestingPointer)
{
    km_test::LineProcess demo(UIDEMO_PATH, {"nubbin"});
    ASSERT_FALSE(demo.waitFor("UIDEMO WINDOW 2 ").empty()) << demo.seen();
    ExpectNubbinStrip(SceneLines(demo.seen()).xids[2]);

    ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "60"}), 0);
    ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "2"}), 0);
    EXPECT_FALSE(demo.waitFor("UIDEMO EVENT 2 12 ").empty()) << demo.seen();
    EXPECT_FALSE(demo.waitFor("UIDEMO EVENT 2 15 ").empty()) << demo.seen();
    ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "60"}), 0);
    EXPECT_FALSE(demo.waitFor("UIDEMO EVENT 2 13 ").empty()) << demo.seen();
    demo.send("quit");
    EXPECT_EQ(demo.waitForExit(), 0);
}

// The handler scene with a window opened by command: the scene's lines so far.
class UiDemoHandler : public testing::Test {
protected:
    // The popups' time-out lengthened to ten minutes: the windows a test opens stay open
    // however long the machine takes to look at them (the time-out has tests of its own).
    void start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all = {"handler", "--popup-timeout", "600000"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        demo = std::make_unique<km_test::LineProcess>(UIDEMO_PATH, all);
        ASSERT_FALSE(demo->waitFor("UIDEMO WINDOW 1 ").empty()) << demo->seen();
    }
    // Opens the window and answers its X window's box; its lines are in the scene then.
    ReportedBox open(const char* name, unsigned id)
    {
        demo->send(std::string("open ") + name);
        if (demo->waitFor(std::string("UIDEMO OPENED ") + name).empty())
            return ReportedBox{-1, -1, -1, -1};
        return XWindowBox(SceneLines(demo->seen()).xids[id]);
    }
    void quit()
    {
        demo->send("quit");
        EXPECT_EQ(demo->waitForExit(), 0);
    }
    // A left click at the centre of the scene's element (screen coordinates).
    void clickElement(unsigned id)
    {
        if (SceneLines(demo->seen()).elements.count(id) == 0)
            demo->waitFor("UIDEMO ELEMENT " + std::to_string(id) + " ");
        const ReportedBox box = SceneLines(demo->seen()).elements[id];
        ASSERT_GT(box.width, 0) << id << demo->seen();
        ASSERT_EQ(Xdotool({"mousemove", "--sync", std::to_string(box.x + box.width / 2),
                           std::to_string(box.y + box.height / 2), "click", "1"}),
                  0);
    }
    // The pointer at the top of the screen, where the full-screen toolbar lies over the
    // nubbin's place, until the toolbar reports it: had the toolbar's time-out slid it away
    // already, the nubbin brings it back under the pointer.
    void pointOnToolbar()
    {
        ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "4"}), 0);
        ASSERT_FALSE(demo->waitFor("UIDEMO EVENT 1 12 ").empty()) << demo->seen();
    }
    // A left click in the host's area below the toolbar, where the canvas lies (left of the
    // ribbon); its line.
    void pressCanvas()
    {
        const ReportedBox host = SceneLines(demo->seen()).host;
        ASSERT_EQ(Xdotool({"mousemove", "--sync", std::to_string(host.x + 40),
                           std::to_string(host.y + host.height - 20), "click", "1"}),
                  0);
        ASSERT_FALSE(demo->waitFor("UIDEMO CANVAS PRESS").empty()) << demo->seen();
    }
    // The state line the scene answers now.
    std::string state()
    {
        demo->send("state");
        return demo->waitFor("UIDEMO STATE");
    }
    // The lines seen after the last one that starts with `line`.
    std::string after(const std::string& line)
    {
        const std::string& seen = demo->seen();
        const size_t at = seen.rfind(line);
        return at == std::string::npos ? std::string() : seen.substr(at);
    }

    std::unique_ptr<km_test::LineProcess> demo;
};

TEST_F(UiDemoHandler, TheRibbonStandsRightAlignedUnderTheToolbarOrAtTheScreensEdge)
{
    for (int width : {900, 400}) {
        start({"--width", std::to_string(width)});
        const ReportedBox bar = SceneLines(demo->seen()).windows[1];
        EXPECT_EQ(bar.width, width);
        const ReportedBox ribbon = open("ribbon", 16);
        EXPECT_EQ(ribbon.y, bar.y + bar.height) << width;
        EXPECT_EQ(ribbon.height, 90) << width;
        if (width == 900) {
            EXPECT_EQ(ribbon.x + ribbon.width, bar.x + bar.width - 2) << "two pixels in from the toolbar's end";
        } else {
            EXPECT_EQ(ribbon.x, 2) << "kept on the screen";
            EXPECT_GT(ribbon.x + ribbon.width, bar.x + bar.width);
        }
        quit();
    }
}

TEST_F(UiDemoHandler, AQuickLinkMenuEntryOpensItsSubMenuUnderARestingPointer)
{
    start({});
    const ReportedBox menu = open("qlmenu", 11);
    ASSERT_GT(menu.width, 0) << demo->seen();
    toolkit_test::TempFolder folder;
    const std::string path = folder.file("menu.png");
    ASSERT_TRUE(toolkit_test::CaptureWindow(SceneLines(demo->seen()).xids[11], path));
    // Border round it and under the title, shaded title band and icon column, content grey.
    EXPECT_EQ(toolkit_test::PixelOf(path, 0, menu.height / 2), 0x797778);
    EXPECT_EQ(toolkit_test::PixelOf(path, menu.width / 2, 29), 0x797778);
    EXPECT_EQ(toolkit_test::PixelOf(path, 30, menu.height - 3), 0x797778);
    EXPECT_EQ(toolkit_test::PixelOf(path, 10, menu.height - 3), 0xC5C3C4);
    EXPECT_EQ(toolkit_test::PixelOf(path, menu.width - 3, menu.height - 3), 0xDDDDDD);

    const ReportedBox entry = SceneLines(demo->seen()).elements[1658];
    ASSERT_GT(entry.width, 0) << demo->seen();
    const std::string x = std::to_string(entry.x + entry.width / 2), y = std::to_string(entry.y + entry.height / 2);
    // From below the menu straight onto the entry, then resting there.
    ASSERT_EQ(Xdotool({"mousemove", "--sync", x, std::to_string(menu.y + menu.height + 30)}), 0);
    ASSERT_EQ(Xdotool({"mousemove", "--sync", x, y}), 0);
    EXPECT_FALSE(demo->waitFor("UIDEMO PANEL qlconnection open").empty()) << demo->seen();
    quit();
}

// Full screen: the pointer rests on the toolbar, so that its own time-out waits; a press
// in the canvas then closes it at once (before any time-out), the slide ends and the
// nubbin shows at the top centre. Resting there brings the toolbar back after the dwell
// and 100 ms; a press brings it back without waiting for either.
TEST_F(UiDemoHandler, TheFullScreenToolbarSlidesAwayForTheNubbinAndComesBack)
{
    start({"--mode", "2"});
    pointOnToolbar();

    pressCanvas();
    ASSERT_FALSE(demo->waitFor("UIDEMO WINDOW 2 ").empty()) << demo->seen();
    const std::string closing = after("UIDEMO CANVAS PRESS");
    const size_t closed = closing.find("UIDEMO EVENT 1 4 ");
    ASSERT_NE(closed, std::string::npos) << closing;
    EXPECT_EQ(closing.substr(0, closed).find(" 33 "), std::string::npos) << "closed by the press: " << closing;
    EXPECT_NE(closing.find("UIDEMO EVENT 1 23 0 "), std::string::npos) << closing;
    ExpectNubbinStrip(SceneLines(demo->seen()).xids[2]);

    ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "60"}), 0);
    ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "2"}), 0);
    EXPECT_FALSE(demo->waitFor("UIDEMO EVENT 2 15 ").empty()) << demo->seen();
    EXPECT_FALSE(demo->waitFor("UIDEMO EVENT 2 24 ").empty()) << demo->seen();
    EXPECT_FALSE(demo->waitFor("UIDEMO OWNER RestoreFocus").empty()) << demo->seen();
    EXPECT_FALSE(demo->waitFor("UIDEMO PANEL toolbar open").empty()) << demo->seen();
    EXPECT_FALSE(demo->waitFor("UIDEMO NUBBIN gone").empty()) << demo->seen();

    pressCanvas();
    ASSERT_FALSE(demo->waitFor("UIDEMO WINDOW 2 ").empty()) << demo->seen();
    ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "3", "click", "1"}), 0);
    EXPECT_FALSE(demo->waitFor("UIDEMO OWNER RestoreFocus").empty()) << demo->seen();
    const std::string reopening = after("UIDEMO WINDOW 2 ");
    EXPECT_NE(reopening.find("UIDEMO EVENT 2 18 "), std::string::npos) << reopening;
    EXPECT_EQ(reopening.find("UIDEMO EVENT 2 24 "), std::string::npos) << "no wait: " << reopening;
    EXPECT_EQ(state(), "UIDEMO STATE toolbar open nubbin none");
    quit();
}

// Called back from the nubbin soon after the pointer left it (its time-out counting from
// that leave), by a press or by resting there, the toolbar stays while the pointer rests
// on it: the time-out starts afresh with the opening, and the pointer under the window
// that appeared counts as over it. The product's time-out (2 s): five seconds are more
// than twice it.
TEST_F(UiDemoHandler, AToolbarCalledBackFromTheNubbinStaysUnderARestingPointer)
{
    for (const bool press : {true, false}) {
        // Away from where the toolbar comes, so that pointing at it is an entry.
        ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "600"}), 0);
        start({"--mode", "2", "--popup-timeout", "2000"});
        pointOnToolbar();
        pressCanvas();
        ASSERT_FALSE(demo->waitFor("UIDEMO WINDOW 2 ").empty()) << demo->seen();
        if (press) {
            ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "3", "click", "1"}), 0);
        } else {
            ASSERT_EQ(Xdotool({"mousemove", "--sync", "640", "3"}), 0);
            ASSERT_FALSE(demo->waitFor("UIDEMO EVENT 2 24 ").empty()) << demo->seen();
        }
        ASSERT_FALSE(demo->waitFor("UIDEMO PANEL toolbar open").empty()) << demo->seen();
        EXPECT_TRUE(demo->waitFor("UIDEMO PANEL toolbar closed", 5000).empty())
            << (press ? "pressed: " : "rested: ") << after("UIDEMO PANEL toolbar open");
        EXPECT_EQ(state(), "UIDEMO STATE toolbar open nubbin none") << (press ? "pressed" : "rested");
        quit();
    }
}

// Pinned, the press in the canvas closes the ribbon; the toolbar stays and no nubbin comes.
TEST_F(UiDemoHandler, ThePinnedFullScreenToolbarLetsOnlyItsPanelsClose)
{
    start({"--mode", "2"});
    pointOnToolbar();
    clickElement(6);
    ASSERT_FALSE(demo->waitFor("UIDEMO EVENT 6 0 ").empty()) << demo->seen();
    ASSERT_GT(open("ribbon", 16).width, 0) << demo->seen();
    pressCanvas();
    EXPECT_FALSE(demo->waitFor("UIDEMO PANEL ribbon closed").empty()) << demo->seen();
    EXPECT_EQ(state(), "UIDEMO STATE toolbar open nubbin none");
    quit();
}

// Windowed, the press closes the ribbon and the toolbar stays. Its full-screen button takes
// it to full screen: the owner hears FullScreenON and rebuilds it as the popup from the
// main loop; the popup's button takes it back the same way (the scene ends cleanly, which
// ASan checks in its build).
TEST_F(UiDemoHandler, TheWindowedToolbarStaysAndItsOwnButtonSwitchesFullScreen)
{
    start({});
    ASSERT_GT(open("ribbon", 16).width, 0) << demo->seen();
    pressCanvas();
    EXPECT_FALSE(demo->waitFor("UIDEMO PANEL ribbon closed").empty()) << demo->seen();
    EXPECT_EQ(state(), "UIDEMO STATE toolbar open nubbin none");

    clickElement(32);
    EXPECT_FALSE(demo->waitFor("UIDEMO OWNER FullScreenON").empty()) << demo->seen();
    EXPECT_FALSE(demo->waitFor("UIDEMO REBUILT 2").empty()) << demo->seen();
    clickElement(32);
    EXPECT_FALSE(demo->waitFor("UIDEMO OWNER FullScreenOFF").empty()) << demo->seen();
    EXPECT_FALSE(demo->waitFor("UIDEMO REBUILT 1").empty()) << demo->seen();
    quit();
}

}  // namespace
