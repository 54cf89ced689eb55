// The test bed's lists scene on the suite's X server, driven with real pointer input: the
// combo box's list opens as a top-level window and a click on an entry reports it, closes
// the list and shows it in the field; dragging the list box's thumb scrolls the list and
// moves its pixels, and the scene's scroll command moves it by its step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/line_process.h"
#include "window_test_support.h"

namespace {

using toolkit_test::Xdotool;

using toolkit_test::ReportedBox;

// The four numbers after the line's prefix.
ReportedBox BoxOf(const std::string& line, const std::string& prefix)
{
    ReportedBox box;
    if (line.size() < prefix.size() ||
        std::sscanf(line.c_str() + prefix.size(), "%d %d %d %d", &box.x, &box.y, &box.width, &box.height) != 4)
        ADD_FAILURE() << "no box in '" << line << "'";
    return box;
}

using toolkit_test::PointAt;

// The scene on its X server: where its host, list and thumb are, and its shots.
class ListsScene {
public:
    ListsScene() : demo(UIDEMO_PATH, {"lists"})
    {
        host = BoxOf(demo.waitFor("UIDEMO WINDOW "), "UIDEMO WINDOW ");
        EXPECT_FALSE(demo.waitFor("UIDEMO READY").empty());
        combo = BoxOf(demo.waitFor("UIDEMO ELEMENT 50 "), "UIDEMO ELEMENT 50 ");
        list = BoxOf(demo.waitFor("UIDEMO ELEMENT 30 "), "UIDEMO ELEMENT 30 ");
        thumb = BoxOf(demo.waitFor("UIDEMO THUMB "), "UIDEMO THUMB ");
        EXPECT_EQ(std::sscanf(demo.waitFor("UIDEMO LIST ").c_str(), "UIDEMO LIST %d %d", &content, &visible), 2);
    }
    ~ListsScene() { demo.send("quit"); }

    // A shot of the host named `name`.
    std::string shot(const std::string& name)
    {
        const std::string path = folder.file(name);
        demo.send("shot " + path);
        EXPECT_FALSE(demo.waitFor("UIDEMO SHOT").empty());
        return path;
    }
    // An element's area in the shots (which start at the host's corner).
    Toolkit::Rect inShot(const ReportedBox& box) const
    {
        const int left = box.x - host.x, top = box.y - host.y;
        return {left, top, left + box.width, top + box.height};
    }
    // The offset the list scrolls to at a position.
    int offsetAt(int position) const { return static_cast<int>(position / 100.0 * (content - visible + 1)); }

    toolkit_test::TempFolder folder;
    km_test::LineProcess demo;
    ReportedBox host, combo, list, thumb;
    int content = 0, visible = 0;
};

// "UIDEMO SCROLL <position> <offset>" of the last scroll seen so far.
bool LastScroll(const std::string& seen, int& position, int& offset)
{
    const size_t at = seen.rfind("UIDEMO SCROLL ");
    return at != std::string::npos && std::sscanf(seen.c_str() + at, "UIDEMO SCROLL %d %d", &position, &offset) == 2;
}

// What xwininfo says of the X window.
std::string XWindowInfo(unsigned long xid)
{
    std::string text;
    FILE* pipe = popen(("xwininfo -tree -stats -id " + std::to_string(xid)).c_str(), "r");
    if (!pipe)
        return text;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        text += line;
    pclose(pipe);
    return text;
}

TEST(UiDemo, ListsSceneComboOpensItsListAndShowsTheChoice)
{
    ListsScene scene;
    const std::string before = scene.shot("before.png");
    ASSERT_TRUE(PointAt(scene.combo.x + 20, scene.combo.y + scene.combo.height / 2));
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    const std::string window = scene.demo.waitFor("UIDEMO WINDOW 2 ");
    unsigned long xid = 0;
    ASSERT_EQ(std::sscanf(window.c_str(), "UIDEMO WINDOW 2 %lu", &xid), 1) << scene.demo.seen();
    EXPECT_NE(scene.demo.seen().find("UIDEMO EVENT 50 9 0 0"), std::string::npos);
    const std::string info = XWindowInfo(xid);
    EXPECT_NE(info.find("(the root window)"), std::string::npos) << info;  // a top-level of its own
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;

    const ReportedBox entry = BoxOf(scene.demo.waitFor("UIDEMO ENTRY 150% "), "UIDEMO ENTRY 150% 150 ");
    ASSERT_TRUE(PointAt(entry.x + 10, entry.y + entry.height / 2));
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    EXPECT_EQ(scene.demo.waitFor("UIDEMO EVENT 50 8 "), "UIDEMO EVENT 50 8 150 1500");
    EXPECT_TRUE(km_test::WaitUntil([&] { return XWindowInfo(xid).find("IsUnMapped") != std::string::npos; },
                                   km_test::kProcessWaitMs, 30));
    EXPECT_GT(toolkit_test::DifferingPixels(scene.shot("chosen.png"), before, scene.inShot(scene.combo)), 0);
}

TEST(UiDemo, ListsSceneScrollsByTheThumbAndByCommand)
{
    ListsScene scene;
    ASSERT_GT(scene.content, scene.visible);
    ASSERT_GE(scene.thumb.height, 20);
    const std::string before = scene.shot("before.png");

    const int x = scene.thumb.x + scene.thumb.width / 2, y = scene.thumb.y + scene.thumb.height / 2;
    ASSERT_TRUE(PointAt(x, y));
    ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
    ASSERT_EQ(Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y + 60)}), 0);
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
    ASSERT_FALSE(scene.demo.waitFor("UIDEMO EVENT 119 7 ").empty()) << scene.demo.seen();
    int position = 0, offset = 0;
    ASSERT_TRUE(LastScroll(scene.demo.seen(), position, offset)) << scene.demo.seen();
    EXPECT_GT(position, 0);
    EXPECT_EQ(offset, scene.offsetAt(position));
    const std::string dragged = scene.shot("dragged.png");
    EXPECT_GT(toolkit_test::DifferingPixels(dragged, before, scene.inShot(scene.list)), 1000);

    scene.demo.send("scroll 10");
    int scrolled = 0;
    ASSERT_EQ(std::sscanf(scene.demo.waitFor("UIDEMO SCROLL ").c_str(), "UIDEMO SCROLL %d %d", &scrolled, &offset), 2);
    EXPECT_EQ(scrolled, std::min(100, position + 10));
    EXPECT_EQ(offset, scene.offsetAt(scrolled));
    EXPECT_GT(toolkit_test::DifferingPixels(scene.shot("scrolled.png"), dragged, scene.inShot(scene.list)), 0);
}

}  // namespace
