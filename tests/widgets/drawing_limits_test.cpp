// Drawing that cannot land: a device without a drawable, and boxes of no area. Nothing
// is drawn, nothing invalidated and GLib reports no critical (the suite runs with
// G_DEBUG=fatal-criticals); the missing drawable is logged.
#include <gtest/gtest.h>

#include "drawing_surface.h"
#include "test_images.h"
#include "toolkit_test_support.h"
#include "widgets/gtk/png_image_private.h"
#include "widgets/png_image.h"
#include "widgets/v2or_device.h"
#include "widgets/v2or_font.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_rectangle.h"
#include "widgets/v2or_text_image.h"

namespace {

using widgets_test::SolidPixbuf;

TEST(DrawingLimits, DeviceWithoutDrawableDrawsNothing)
{
    // Redirects the log for this test so its messages can be searched afterwards.
    toolkit_test::LogHome home;
    // A memory device built without a drawable; the copy below has none either.
    V2ORDevice device(V2OR::DeviceMemory);
    V2ORDevice copy(device);
    V2ORFont font(12, 0);
    V2ORTextImage text(&font, L"text", -1, 100, 20, V2OR::TextSingleLine, 0xFF000000);
    text.Draw(&device, 0, 0);
    V2ORRectangle rectangle(10, 10, 1, 0xFF000000, 0xFFFFFFFF);
    rectangle.Draw(&copy, 0, 0, 255, false);
    CPngImage image(new CPngImagePrivate(SolidPixbuf(4, 4, 0xFFFF0000)));
    image.AlphaBlend(&device, 0, 0, 8, 8, 255);
    image.AlphaBlend(&device, 0, 0, 8, 8, 100);
    image.StretchBlt(&device, 0, 0, 8, 8);
    image.AlphaBlend(&device, 0, 0, 100);
    // A null device goes through the same calls as a device without a drawable.
    image.AlphaBlend(nullptr, 0, 0, 8, 8, 255);
    text.Draw(nullptr, 0, 0);
    // Each kind of drawing, whether text, rectangle or image, leaves its own message.
    EXPECT_TRUE(home.logContains("no drawable, text not drawn"));
    EXPECT_TRUE(home.logContains("no drawable, rectangle not drawn"));
    EXPECT_TRUE(home.logContains("no drawable, image not drawn"));
}

TEST(DrawingLimits, BoxesOfNoAreaDrawNothing)
{
    widgets_test::TestImages images;
    const unsigned id = images.add(4, 4, 0xFFFF0000);
    V2ORInstanceGlobalData data;
    V2ORFont font(12, 0);
    widgets_test::DrawingSurface surface(40, 40);
    const struct {
        int width, height;
    } sizes[] = {{0, 10}, {10, 0}, {-5, 10}, {10, -5}, {0, 0}, {-1, -1}};
    for (const auto& size : sizes) {
        V2ORRectangle rectangle(size.width, size.height, 1, 0xFFFF0000, 0xFF00FF00);
        rectangle.Draw(surface.device(), 5, 5, 255, false);
        rectangle.DrawVerticalLineAt(0);
        V2ORTextImage text(&font, L"text", -1, size.width, size.height, V2OR::TextSingleLine, 0xFF000000);
        text.Draw(surface.device(), 5, 5);
        V2ORImage single(&data, id, false, 0, 0);
        single.AlphaBlend(surface.device(), 5, 5, size.width, size.height, 255);
        single.AlphaBlend(surface.device(), 5, 5, size.width, size.height, 128);
        single.StretchBlt(surface.device(), 5, 5, size.width, size.height);
        // A three-part image whose parts all use the same picture, sized to the box.
        V2ORImage three(&data, id, id, id, size.width, size.height, false);
        three.AlphaBlend(surface.device(), 5, 5, 255);
        // The first part is also drawn as a plain png image, outside the V2ORImage wrapper.
        CPngImage* part = single.GetPart(0);
        part->AlphaBlend(surface.device(), 5, 5, size.width, size.height, 128);
        part->StretchBlt(surface.device(), 5, 5, size.width, size.height);
    }
    // The surface is still all white from its construction: not a single pixel was inked.
    EXPECT_EQ(surface.read()->inkBox().width, 0);
    // None of the calls invalidated any part of the window either.
    EXPECT_TRUE(surface.takeInvalidated().empty());
}

}  // namespace
