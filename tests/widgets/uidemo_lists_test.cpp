// The test bed's lists scene on the suite's X server, driven with real pointer input:
// dragging the list box's thumb scrolls the list and moves its pixels, and the scene's
// scroll command moves it by its step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/line_process.h"
#include "window_test_support.h"

namespace {

using toolkit_test::Xdotool;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The four numbers after the line's prefix.
Box BoxOf(const std::string& line, const std::string& prefix)
{
    Box box;
    if (line.size() < prefix.size() ||
        std::sscanf(line.c_str() + prefix.size(), "%d %d %d %d", &box.x, &box.y, &box.width, &box.height) != 4)
        ADD_FAILURE() << "no box in '" << line << "'";
    return box;
}

// Moves the pointer there (from elsewhere: a move to where it is already would wait for a
// motion that never comes).
bool PointAt(int x, int y)
{
    return Xdotool({"mousemove", "--sync", "0", "0"}) == 0 &&
           Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) == 0;
}

// The scene on its X server: where its host, list and thumb are, and its shots.
class ListsScene {
public:
    ListsScene() : demo(UIDEMO_PATH, {"lists"})
    {
        host = BoxOf(demo.waitFor("UIDEMO WINDOW "), "UIDEMO WINDOW ");
        EXPECT_FALSE(demo.waitFor("UIDEMO READY").empty());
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
    // The list's area in the shots (which start at the host's corner).
    Toolkit::Rect listArea() const
    {
        const int left = list.x - host.x, top = list.y - host.y;
        return {left, top, left + list.width - 30, top + list.height};
    }
    // The offset the list scrolls to at a position.
    int offsetAt(int position) const { return static_cast<int>(position / 100.0 * (content - visible + 1)); }

    toolkit_test::TempFolder folder;
    km_test::LineProcess demo;
    Box host, list, thumb;
    int content = 0, visible = 0;
};

// "UIDEMO SCROLL <position> <offset>" of the last scroll seen so far.
bool LastScroll(const std::string& seen, int& position, int& offset)
{
    const size_t at = seen.rfind("UIDEMO SCROLL ");
    return at != std::string::npos && std::sscanf(seen.c_str() + at, "UIDEMO SCROLL %d %d", &position, &offset) == 2;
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
    EXPECT_GT(toolkit_test::DifferingPixels(dragged, before, scene.listArea()), 1000);

    scene.demo.send("scroll 10");
    int scrolled = 0;
    ASSERT_EQ(std::sscanf(scene.demo.waitFor("UIDEMO SCROLL ").c_str(), "UIDEMO SCROLL %d %d", &scrolled, &offset), 2);
    EXPECT_EQ(scrolled, std::min(100, position + 10));
    EXPECT_EQ(offset, scene.offsetAt(scrolled));
    EXPECT_GT(toolkit_test::DifferingPixels(scene.shot("scrolled.png"), dragged, scene.listArea()), 0);
}

}  // namespace
