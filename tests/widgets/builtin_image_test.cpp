// Every built-in image reaches the widgets through the image store at the size that
// `kmtool image --list` prints; an id without a picture is logged and draws nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "drawing_surface.h"
#include "toolkit_test_support.h"
#include "widgets/png_image.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"

namespace {

TEST(BuiltinImages, EveryImageDecodesAtItsListedSize)
{
    // Each line of the tool's list is an id and its width x height; the colour and the grey
    // variant of every id must decode at that size, and the list must hold 243 ids.
    FILE* pipe = popen(KMTOOL_PATH " image --list", "r");
    ASSERT_NE(pipe, nullptr);
    V2ORInstanceGlobalData data;
    int count = 0;
    char line[128];
    while (fgets(line, sizeof line, pipe)) {
        unsigned id = 0;
        int width = 0, height = 0;
        // All three fields must parse, or the offending line is printed.
        ASSERT_EQ(std::sscanf(line, "%u %dx%d", &id, &width, &height), 3) << line;
        for (bool grey : {false, true}) {
            const CPngImage* image = data.m_imageStore.GetPngFromRes(id, grey);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), width) << id;
            EXPECT_EQ(image->GetHeight(), height) << id;
        }
        ++count;
    }
    // pclose gives the tool's exit status, which must be 0.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(count, 243);
}

TEST(BuiltinImages, AnIdWithoutAPictureIsLoggedAndDrawsNothing)
{
    toolkit_test::LogHome home;
    V2ORInstanceGlobalData data;
    // Id 204 has no picture: the image reports width 0 and the log names the missing id.
    V2ORImage image(&data, 204, false, 0, 0);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_TRUE(home.logContains("cannot find resource id 204"));

    widgets_test::DrawingSurface surface(20, 20);
    // Part 0 at full and partial alpha and the whole image all draw nothing and invalidate
    // nothing.
    image.GetPart(0)->AlphaBlend(surface.device(), 0, 0, 10, 10, 255);
    image.GetPart(0)->AlphaBlend(surface.device(), 0, 0, 10, 10, 100);
    image.AlphaBlend(surface.device(), 0, 0, 10, 10, 255);
    EXPECT_EQ(surface.read()->inkBox().width, 0);
    EXPECT_TRUE(surface.takeInvalidated().empty());
}

}  // namespace
