// The test bed's windows scene on the suite's X server: the popups are top-levels of
// their own while the child window lies in the host, the shot shows every window in
// its colour, and moving the host reports to the popups on the next tick.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "support/line_process.h"
#include "window_test_support.h"

namespace {

struct DemoWindow {
    unsigned long xid = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The X windows that are children of the root, and those deeper down, of xwininfo's tree.
void TopLevels(std::map<unsigned long, bool>& topLevel)
{
    FILE* pipe = popen("xwininfo -root -tree", "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        unsigned long xid = 0;
        int indent = 0;
        if (std::sscanf(line, " %n0x%lx", &indent, &xid) == 1 && indent >= 5)
            topLevel[xid] = indent == 5;  // the root's children are indented by five
    }
    pclose(pipe);
}

TEST(UiDemo, WindowsSceneShowsChildAndPopupWindows)
{
    toolkit_test::TempFolder folder;
    km_test::LineProcess demo(UIDEMO_PATH, {"windows"});
    ASSERT_FALSE(demo.waitFor("UIDEMO READY").empty());  // the host's own WINDOW line comes before
    std::map<unsigned, DemoWindow> windows;
    for (unsigned id = 0; id <= 4; ++id) {
        const std::string line = demo.waitFor("UIDEMO WINDOW " + std::to_string(id) + " ");
        DemoWindow window;
        unsigned read = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "UIDEMO WINDOW %u %lu %d %d %d %d", &read, &window.xid, &window.x,
                              &window.y, &window.width, &window.height),
                  6)
            << "window " << id << ": " << demo.seen();
        windows[id] = window;
    }
    EXPECT_EQ(windows[1].width, 400);
    EXPECT_EQ(windows[2].x - windows[0].x, 60);
    EXPECT_EQ(windows[3].x + windows[3].width, windows[0].x + 700 - 10);  // anchored right, margin 10
    EXPECT_EQ(windows[4].y + windows[4].height, windows[0].y + 500 - 10);  // anchored at the bottom

    std::map<unsigned long, bool> topLevel;
    TopLevels(topLevel);
    for (unsigned id : {0u, 2u, 3u, 4u})
        EXPECT_TRUE(topLevel[windows[id].xid]) << "window " << id;
    ASSERT_TRUE(topLevel.count(windows[1].xid));
    EXPECT_FALSE(topLevel[windows[1].xid]);  // inside the host

    const std::string shot = folder.file("windows.png");
    demo.send("shot " + shot);
    ASSERT_FALSE(demo.waitFor("UIDEMO SHOT").empty());
    GdkPixbuf* pixels = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
    ASSERT_NE(pixels, nullptr);
    const auto colour = [&](int x, int y) {
        const guchar* p = gdk_pixbuf_get_pixels(pixels) + (y - windows[0].y) * gdk_pixbuf_get_rowstride(pixels) +
                          (x - windows[0].x) * gdk_pixbuf_get_n_channels(pixels);
        return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
    };
    const auto centre = [&](unsigned id) {
        return colour(windows[id].x + windows[id].width / 2, windows[id].y + windows[id].height / 2);
    };
    EXPECT_EQ(colour(windows[1].x + 30, windows[1].y + 30), 0x3060D0u);  // the child's first swatch
    EXPECT_EQ(centre(2), 0xD03030u);  // above the child
    EXPECT_EQ(centre(3), 0x8040C0u);
    EXPECT_EQ(centre(4), 0x20A0A0u);  // slid in whole
    g_object_unref(pixels);

    ASSERT_EQ(toolkit_test::Xdotool({"windowmove", "--sync", std::to_string(windows[0].xid), "120", "70"}), 0);
    EXPECT_EQ(demo.waitFor("UIDEMO EVENT 2 25"), "UIDEMO EVENT 2 25 0 0");
    demo.send("quit");
    EXPECT_EQ(demo.waitForExit(), 0);
}

}  // namespace
