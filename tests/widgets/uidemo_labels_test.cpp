// The test bed's labels scene on the suite's X server: the busy animation moves on
// between two shots, a resting pointer opens a tooltip 20 px below itself and leaving
// closes it, and the computer name's tooltip opens only over the drawn name.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "support/gui_loop.h"
#include "support/line_process.h"
#include "window_test_support.h"

namespace {

using toolkit_test::Xdotool;

using toolkit_test::ReportedBox;

// What xwininfo says of an X window: mapped and viewable, and where.
struct XWindowState {
    bool viewable = false;
    int x = -1, y = -1;
};

XWindowState StateOf(const std::string& xid)
{
    XWindowState state;
    FILE* pipe = popen(("xwininfo -id " + xid).c_str(), "r");
    if (!pipe)
        return state;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::sscanf(line, " Absolute upper-left X: %d", &state.x);
        std::sscanf(line, " Absolute upper-left Y: %d", &state.y);
        if (std::string(line).find("Map State: IsViewable") != std::string::npos)
            state.viewable = true;
    }
    pclose(pipe);
    return state;
}

bool MoveTo(int x, int y)
{
    return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) == 0;
}

// Brings the pointer to (x, y) from the host's corner in two steps: GTK turns a motion
// into a window's (client-side) drawing area into crossing events only, and the window
// counts the pointer's rest from its last motion.
bool ComeToRestAt(int x, int y)
{
    return MoveTo(0, 0) && MoveTo(x - 3, y) && MoveTo(x, y);
}

// Whether the two shots differ inside the box (screen coordinates; a shot starts at the
// host's corner).
bool ShotsDiffer(const std::string& first, const std::string& second, const ReportedBox& host, const ReportedBox& box)
{
    GdkPixbuf* a = gdk_pixbuf_new_from_file(first.c_str(), nullptr);
    GdkPixbuf* b = gdk_pixbuf_new_from_file(second.c_str(), nullptr);
    bool differ = false;
    if (a && b) {
        const int channels = gdk_pixbuf_get_n_channels(a), stride = gdk_pixbuf_get_rowstride(a);
        for (int y = box.y - host.y; y < box.y - host.y + box.height && !differ; ++y) {
            const guchar* rowA = gdk_pixbuf_get_pixels(a) + y * stride + (box.x - host.x) * channels;
            const guchar* rowB = gdk_pixbuf_get_pixels(b) + y * stride + (box.x - host.x) * channels;
            differ = std::memcmp(rowA, rowB, static_cast<size_t>(box.width * channels)) != 0;
        }
    }
    if (a)
        g_object_unref(a);
    if (b)
        g_object_unref(b);
    return differ;
}

class LabelsScene : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string host = m_demo.waitFor("UIDEMO WINDOW ");
        ASSERT_EQ(std::sscanf(host.c_str(), "UIDEMO WINDOW %d %d %d %d", &m_host.x, &m_host.y, &m_host.width,
                              &m_host.height),
                  4)
            << m_demo.seen();
        ASSERT_FALSE(m_demo.waitFor("UIDEMO READY").empty());
        for (unsigned id : {11u, 12u, 15u, 16u, 26u}) {
            const std::string line = m_demo.waitFor("UIDEMO ELEMENT " + std::to_string(id) + " ");
            ReportedBox& box = m_elements[id];
            ASSERT_EQ(std::sscanf(line.c_str(), "UIDEMO ELEMENT %*u %d %d %d %d", &box.x, &box.y, &box.width,
                                  &box.height),
                      4)
                << "element " << id << ": " << m_demo.seen();
        }
        for (unsigned id : {11u, 12u}) {
            const std::string line = m_demo.waitFor("UIDEMO TOOLTIP " + std::to_string(id) + " ");
            ASSERT_FALSE(line.empty()) << m_demo.seen();
            m_tooltips[id] = line.substr(line.rfind(' ') + 1);
            EXPECT_FALSE(StateOf(m_tooltips[id]).viewable);
        }
    }
    void TearDown() override
    {
        m_demo.send("quit");
        EXPECT_EQ(m_demo.waitForExit(), 0);
    }
    // Waits until the tooltip's X window is (or is not) viewable: the test bed's doing.
    bool tooltipViewable(unsigned id, bool viewable)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kProcessWaitMs);
        while (StateOf(m_tooltips[id]).viewable != viewable) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            km_test::RunLoopFor(50);
        }
        return true;
    }

    km_test::LineProcess m_demo{UIDEMO_PATH, {"labels"}};
    ReportedBox m_host;
    std::map<unsigned, ReportedBox> m_elements;
    std::map<unsigned, std::string> m_tooltips;
};

TEST_F(LabelsScene, BusyAnimationMovesOnBetweenTwoShots)
{
    toolkit_test::TempFolder folder;
    const ReportedBox& busy = m_elements[26];
    EXPECT_EQ(busy.width, 72);
    EXPECT_EQ(busy.height, 64);
    // A frame lasts 150 ms: a shot 150 ms later shows another one (a busy machine may
    // delay the window's ticks, so shots are taken until one does, within the bound of
    // another process's doing).
    const std::string first = folder.file("first.png"), next = folder.file("next.png");
    m_demo.send("shot " + first);
    ASSERT_FALSE(m_demo.waitFor("UIDEMO SHOT").empty());
    bool moved = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kProcessWaitMs);
    while (!moved && std::chrono::steady_clock::now() < deadline) {
        km_test::RunLoopFor(150);
        m_demo.send("shot " + next);
        ASSERT_FALSE(m_demo.waitFor("UIDEMO SHOT").empty());
        moved = ShotsDiffer(first, next, m_host, busy);
    }
    EXPECT_TRUE(moved);
}

TEST_F(LabelsScene, ARestingPointerOpensTheTooltip20PxBelowItAndLeavingClosesIt)
{
    const ReportedBox& text = m_elements[11];
    const int x = text.x + 20, y = text.y + 12;
    ASSERT_TRUE(ComeToRestAt(x, y));
    EXPECT_FALSE(m_demo.waitFor("UIDEMO EVENT 11 14").empty());
    ASSERT_TRUE(tooltipViewable(11, true));
    const XWindowState open = StateOf(m_tooltips[11]);
    EXPECT_EQ(open.x, x);
    EXPECT_EQ(open.y, y + 20);

    ASSERT_TRUE(MoveTo(m_host.x + 3, m_host.y + 3));  // out of the window
    EXPECT_FALSE(m_demo.waitFor("UIDEMO EVENT 11 13").empty());
    EXPECT_TRUE(tooltipViewable(11, false));
}

TEST_F(LabelsScene, ComputerNameTooltipOpensOnlyOverTheDrawnName)
{
    const ReportedBox& name = m_elements[12];
    const int y = name.y + name.height / 2;
    ASSERT_TRUE(ComeToRestAt(name.x + 10, y));
    EXPECT_FALSE(m_demo.waitFor("UIDEMO EVENT 12 14").empty());
    EXPECT_TRUE(tooltipViewable(12, true));

    // Past the drawn name, still on the label: the move closes it, resting opens nothing.
    ASSERT_TRUE(MoveTo(name.x + name.width - 20, y));
    EXPECT_TRUE(tooltipViewable(12, false));
    EXPECT_FALSE(m_demo.waitFor("UIDEMO EVENT 12 14").empty());
    km_test::RunLoopFor(200);  // what the hover would open has come
    EXPECT_FALSE(StateOf(m_tooltips[12]).viewable);
}

}  // namespace
