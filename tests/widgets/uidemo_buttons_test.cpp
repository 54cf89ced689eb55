// The test bed's buttons scene on the suite's X server: a real click on a button reports
// 18, 0, 19, 1, 2; a real click on the check box turns its box from image 220 to 219 and
// back; the shot shows a disabled caption in its grey and a pushed ribbon button's image
// one pixel right and down.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/line_process.h"
#include "toolkit/gtk/pixdata_pixbuf.h"
#include "toolkit/resource_manager.h"
#include "window_test_support.h"

namespace {

using toolkit_test::Xdotool;

using toolkit_test::ReportedBox;

// A pixbuf, released with the object.
class Pixels {
public:
    explicit Pixels(GdkPixbuf* pixbuf) : m_pixbuf(pixbuf) {}
    ~Pixels()
    {
        if (m_pixbuf)
            g_object_unref(m_pixbuf);
    }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    bool valid() const { return m_pixbuf; }
    int width() const { return gdk_pixbuf_get_width(m_pixbuf); }
    int height() const { return gdk_pixbuf_get_height(m_pixbuf); }
    const guchar* at(int x, int y) const
    {
        return gdk_pixbuf_get_pixels(m_pixbuf) + y * gdk_pixbuf_get_rowstride(m_pixbuf) +
               x * gdk_pixbuf_get_n_channels(m_pixbuf);
    }
    uint32_t rgb(int x, int y) const
    {
        const guchar* p = at(x, y);
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }

private:
    GdkPixbuf* m_pixbuf;
};

// The built-in image's fully opaque pixels that differ from the shot with the image's
// top-left corner at (x, y) of the shot; -1 when the image has none or lies outside.
int OpaqueMismatches(const Pixels& shot, unsigned imageId, int x, int y)
{
    const Pixels image(Toolkit::createPixbufFromPixdata(Toolkit::ResourceManager::instance()[imageId].bytes()));
    if (!image.valid() || x < 0 || y < 0 || x + image.width() > shot.width() || y + image.height() > shot.height())
        return -1;
    int opaque = 0, mismatches = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            const guchar* p = image.at(column, row);
            if (p[3] != 255)
                continue;
            ++opaque;
            mismatches += shot.rgb(x + column, y + row) != (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
    return opaque ? mismatches : -1;
}

// The scene's lines: the host's origin and every element, in screen coordinates.
struct Scene {
    ReportedBox window;
    std::map<unsigned, ReportedBox> elements;

    void read(const std::string& lines)
    {
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            unsigned id = 0;
            ReportedBox box;
            if (std::sscanf(line.c_str(), "UIDEMO ELEMENT %u %d %d %d %d", &id, &box.x, &box.y, &box.width,
                            &box.height) == 5)
                elements[id] = box;
            std::sscanf(line.c_str(), "UIDEMO WINDOW %d %d %d %d", &window.x, &window.y, &window.width,
                        &window.height);
        }
    }
    // An element's corner in shot coordinates (the shot starts at the host's origin).
    int x(unsigned id) { return elements[id].x - window.x; }
    int y(unsigned id) { return elements[id].y - window.y; }
};

constexpr unsigned kRibbonIcon = 228;  // 32 x 32, on buttons 201 (plain) and 203 (pushed)
constexpr unsigned kClearBox = 220, kTickedBox = 219;

TEST(UiDemo, ButtonsShotShowsGreyDisabledCaptionsAndPushedContentMoved)
{
    toolkit_test::TempFolder folder;
    const std::string path = folder.file("buttons.png");
    FILE* pipe = popen((std::string(UIDEMO_PATH) + " buttons --shot " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string lines;
    char line[256];
    while (fgets(line, sizeof line, pipe))
        lines += line;
    ASSERT_EQ(pclose(pipe), 0) << lines;
    Scene scene;
    scene.read(lines);
    ASSERT_EQ(scene.elements.size(), 9u + 4u + 3u + 4u + 3u + 3u + 1u) << lines;
    const Pixels shot(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    ASSERT_TRUE(shot.valid());

    // The ribbon icon lies centred at the top of its 46-pixel content, 2 pixels in.
    const int iconX = 2 + (46 - 32) / 2;
    EXPECT_EQ(OpaqueMismatches(shot, kRibbonIcon, scene.x(201) + iconX, scene.y(201)), 0);
    EXPECT_EQ(OpaqueMismatches(shot, kRibbonIcon, scene.x(203) + iconX + 1, scene.y(203) + 1), 0);
    EXPECT_GT(OpaqueMismatches(shot, kRibbonIcon, scene.x(203) + iconX, scene.y(203)), 0);

    // The caption of the disabled button: strokes in exactly the grey; none in the style's.
    const ReportedBox caption = scene.elements[401];
    int grey = 0, normal = 0;
    for (int y = 0; y < caption.height; ++y)
        for (int x = 0; x < caption.width; ++x) {
            const uint32_t pixel = shot.rgb(scene.x(401) + x, scene.y(401) + y);
            grey += pixel == 0x969696;
            normal += pixel == 0x505050;
        }
    EXPECT_GT(grey, 20);
    EXPECT_EQ(normal, 0);
}

using toolkit_test::PointAt;

TEST(UiDemo, ButtonsSceneAnswersRealClicks)
{
    toolkit_test::TempFolder folder;
    km_test::LineProcess demo(UIDEMO_PATH, {"buttons"});
    ASSERT_FALSE(demo.waitFor("UIDEMO ELEMENT 500 ").empty()) << demo.seen();
    Scene scene;
    scene.read(demo.seen());

    // A momentary button: press and release on it.
    const ReportedBox button = scene.elements[100];
    ASSERT_TRUE(PointAt(button.x + button.width / 2, button.y + button.height / 2));
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    ASSERT_FALSE(demo.waitFor("UIDEMO EVENT 100 2 ").empty()) << demo.seen();
    std::vector<std::string> reported;
    std::istringstream in(demo.seen());
    for (std::string line; std::getline(in, line);) {
        unsigned id = 0, code = 0;
        if (std::sscanf(line.c_str(), "UIDEMO EVENT %u %u", &id, &code) == 2 && id == 100 &&
            (code <= 2 || code == 18 || code == 19))
            reported.push_back(std::to_string(code));
    }
    EXPECT_EQ(reported, (std::vector<std::string>{"18", "0", "19", "1", "2"}));

    // The check box: ticked by one click, clear again by the next.
    const ReportedBox box = scene.elements[500];
    const int boxX = scene.x(500) + 4 + 2, boxY = scene.y(500) + 3;  // left padding 4 + 2, top padding 3
    const auto boxShows = [&](unsigned imageId, const std::string& name) {
        demo.send("shot " + folder.file(name));
        if (demo.waitFor("UIDEMO SHOT").empty())
            return -2;
        const Pixels shot(gdk_pixbuf_new_from_file(folder.file(name).c_str(), nullptr));
        return shot.valid() ? OpaqueMismatches(shot, imageId, boxX, boxY) : -2;
    };
    EXPECT_EQ(boxShows(kClearBox, "clear.png"), 0);
    ASSERT_TRUE(PointAt(box.x + box.width / 2, box.y + box.height / 2));
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    EXPECT_EQ(demo.waitFor("UIDEMO EVENT 500 0 "), "UIDEMO EVENT 500 0 0 0");
    EXPECT_EQ(boxShows(kTickedBox, "ticked.png"), 0);
    ASSERT_EQ(Xdotool({"click", "1"}), 0);
    EXPECT_EQ(demo.waitFor("UIDEMO EVENT 500 1 "), "UIDEMO EVENT 500 1 0 0");
    EXPECT_EQ(boxShows(kClearBox, "clear-again.png"), 0);

    demo.send("quit");
    EXPECT_EQ(demo.waitForExit(), 0);
}

}  // namespace
