// The test bed's draw scene on the suite's X server: its lines, and a shot in which the
// text cells hold text, the grey variants are grey and the half-transparent ones show
// the checker board through.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "drawing_surface.h"
#include "toolkit_test_support.h"
#include "window_test_support.h"

namespace {

using toolkit_test::ReportedBox;

// Pixels of the shot's box that are not grey (red, green and blue not all equal), and
// that are not white.
void Count(const widgets_test::PixelImage& shot, const ReportedBox& box, int& coloured, int& inked)
{
    coloured = inked = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            const uint32_t colour = shot.at(x, y);
            const uint32_t r = colour >> 16, g = colour >> 8 & 0xFF, b = colour & 0xFF;
            coloured += !(r == g && g == b);
            inked += colour != 0xFFFFFF;
        }
}

TEST(UiDemo, DrawSceneShowsTextRectanglesAndEveryImageKind)
{
    toolkit_test::TempFolder folder;
    const std::string shotPath = folder.file("draw.png");
    FILE* pipe = popen((std::string(UIDEMO_PATH) + " draw --shot " + shotPath).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<unsigned, ReportedBox> elements;
    ReportedBox window{};
    bool ready = false, shot = false;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        unsigned id = 0;
        ReportedBox box{};
        if (std::sscanf(line, "UIDEMO ELEMENT %u %d %d %d %d", &id, &box.x, &box.y, &box.width, &box.height) == 5)
            elements[id] = box;
        std::sscanf(line, "UIDEMO WINDOW %d %d %d %d", &window.x, &window.y, &window.width, &window.height);
        ready |= std::string(line) == "UIDEMO READY\n";
        shot |= std::string(line) == "UIDEMO SHOT " + shotPath + "\n";
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_TRUE(ready);
    ASSERT_TRUE(shot);
    EXPECT_EQ(window.width, 1000);
    EXPECT_EQ(window.height, 740);
    ASSERT_EQ(elements.size(), 9u + 3u + 5u + 20u);

    const auto pixels = widgets_test::PixelImage::FromFile(shotPath);
    ASSERT_TRUE(pixels.valid());
    auto local = [&](ReportedBox box) {
        box.x -= window.x;
        box.y -= window.y;
        return box;
    };
    int coloured = 0, inked = 0;
    for (unsigned id = 1; id <= 12; ++id) {
        Count(pixels, local(elements[id]), coloured, inked);
        EXPECT_GT(inked, 50) << "text cell " << id;
    }
    Count(pixels, local(elements[20]), coloured, inked);
    EXPECT_EQ(coloured, 70 * 50);  // border 0: all red fill
    for (unsigned kind = 0; kind < 5; ++kind) {
        const unsigned first = 100 + 4 * kind;
        int colour255 = 0, colour128 = 0, grey255 = 0, grey128 = 0, ink = 0;
        Count(pixels, local(elements[first]), colour255, ink);
        EXPECT_GT(ink, 0) << "kind " << kind;
        Count(pixels, local(elements[first + 1]), colour128, ink);
        Count(pixels, local(elements[first + 2]), grey255, ink);
        Count(pixels, local(elements[first + 3]), grey128, ink);
        EXPECT_EQ(grey255, 0) << "kind " << kind;
        EXPECT_EQ(grey128, 0) << "kind " << kind;
        EXPECT_GT(colour255, 0) << "kind " << kind;
        EXPECT_GT(colour128, 0) << "kind " << kind;
    }
}

}  // namespace
