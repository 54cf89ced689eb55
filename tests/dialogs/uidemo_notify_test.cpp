// The test bed's notify scene on the suite's X server: a picture of each kind (text, one
// and four buttons, the inactivity warning, the history) shows the notification
// background, and two pictures of the inactivity warning two seconds apart differ in
// its countdown, and only there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dialogs/gtk/notification_background.h"
#include "drawing_surface.h"
#include "support/line_process.h"
#include "window_test_support.h"

namespace {

namespace background = notification_background;

using toolkit_test::ReportedBox;

ReportedBox BoxOf(const std::string& line, const char* format)
{
    ReportedBox box;
    if (std::sscanf(line.c_str(), format, &box.x, &box.y, &box.width, &box.height) != 4)
        ADD_FAILURE() << "no box in '" << line << "'";
    return box;
}

TEST(UiDemoNotify, EveryKindShowsTheNotificationBackground)
{
    toolkit_test::TempFolder folder;
    for (const char* kind : {"text", "box1", "box4", "idle", "history"}) {
        SCOPED_TRACE(kind);
        const std::string path = folder.file(std::string(kind) + ".png");
        km_test::LineProcess demo(UIDEMO_PATH, {"notify", "--kind", kind, "--shot", path});
        EXPECT_FALSE(demo.waitFor("UIDEMO SHOT").empty()) << demo.seen();
        EXPECT_EQ(demo.waitForExit(), 0);
        GdkPixbuf* pixels = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        ASSERT_NE(pixels, nullptr);
        const widgets_test::PixelImage image(pixels);
        for (const uint32_t colour : {background::kFrame, background::kBand, background::kBody})
            EXPECT_GT(image.colourBox(colour).width, 200) << std::hex << colour;
    }
}

TEST(UiDemoNotify, TheInactivityWarningCountsDownOnItsFirstButton)
{
    toolkit_test::TempFolder folder;
    km_test::LineProcess demo(UIDEMO_PATH, {"notify", "--kind", "idle"});
    const ReportedBox host = BoxOf(demo.waitFor("UIDEMO WINDOW 0 "), "UIDEMO WINDOW %d %d %d %d");
    const ReportedBox button = BoxOf(demo.waitFor("UIDEMO ELEMENT 122 "), "UIDEMO ELEMENT 122 %d %d %d %d");
    const ReportedBox other = BoxOf(demo.waitFor("UIDEMO ELEMENT 123 "), "UIDEMO ELEMENT 123 %d %d %d %d");
    const auto shot = [&](const std::string& name) {
        const std::string path = folder.file(name);
        demo.send("shot " + path);
        EXPECT_FALSE(demo.waitFor("UIDEMO SHOT").empty());
        return path;
    };
    const auto inShot = [&](const ReportedBox& box) {
        return Toolkit::Rect{box.x - host.x, box.y - host.y, box.x - host.x + box.width, box.y - host.y + box.height};
    };
    const std::string first = shot("first.png");
    // The count goes down once a second: shots until the button shows another number.
    std::string later;
    const bool counted = km_test::WaitUntil(
        [&] {
            later = shot("later.png");
            return toolkit_test::DifferingPixels(later, first, inShot(button)) > 0;
        },
        km_test::kProcessWaitMs, 200);
    EXPECT_TRUE(counted);
    EXPECT_EQ(toolkit_test::DifferingPixels(later, first, inShot(other)), 0);
    demo.send("quit");
}

}  // namespace
