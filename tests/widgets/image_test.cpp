// Images of one to nine parts drawn from solid-colour pictures, read back: each part
// lands in its rectangle with no gap, kind 0's percentages, a missing required part,
// the store's sharing per context, the scale cache and the blends at partial alpha.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "test_images.h"
#include "widgets/gtk/png_image_private.h"
#include "widgets/png_image.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"

namespace {

using widgets_test::DrawingSurface;
using widgets_test::SameRect;
using widgets_test::SolidPixbuf;
using widgets_test::TestImages;

// Colours for the pictures carry alpha in the top byte; read-backs and bands compare only
// 0xRRGGBB.
constexpr uint32_t kOpaqueRed = 0xFFFF0000, kOpaqueGreen = 0xFF00FF00, kOpaqueBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00, kCyan = 0xFF00FFFF, kMagenta = 0xFFFF00FF, kBlack = 0xFF000000;

// A rectangle of the read-back that must be one colour throughout.
struct Band {
    GdkRectangle area;
    uint32_t colour;  // 0xRRGGBB
};

class ImageTest : public testing::Test {
protected:
    TestImages m_images;
    V2ORInstanceGlobalData m_data;
};

// A kind-zero image scales only when both percentages are non-zero. 90% of 40 x 20 is 36 x 18, and
// 250% with 5% give 100 x 1; a zero percentage keeps the natural size. Ids with no picture measure
// 0 x 0.
TEST_F(ImageTest, KindZeroSizeFromPercentages)
{
    const unsigned id = m_images.add(40, 20, kOpaqueRed);
    const struct {
        unsigned image, widthPercent, heightPercent;
        int width, height;
    } cases[] = {
        {id, 90, 90, 36, 18}, {id, 90, 0, 40, 20}, {id, 0, 50, 40, 20}, {id, 0, 0, 40, 20},
        {id, 250, 5, 100, 1}, {0, 90, 90, 0, 0},   {204, 90, 90, 0, 0},  // no picture
    };
    for (const auto& c : cases) {
        V2ORImage image(&m_data, c.image, false, c.widthPercent, c.heightPercent);
        EXPECT_EQ(image.GetKind(), V2ORImage::Single);
        EXPECT_EQ(image.GetWidth(), c.width) << c.widthPercent << " " << c.heightPercent;
        EXPECT_EQ(image.GetHeight(), c.height) << c.widthPercent << " " << c.heightPercent;
    }
}

TEST_F(ImageTest, PartsFillTheirRectanglesWithoutGaps)
{
    const unsigned left = m_images.add(6, 10, kOpaqueRed), middle = m_images.add(1, 10, kOpaqueGreen),
                   right = m_images.add(4, 10, kOpaqueBlue), wideMiddle = m_images.add(20, 10, kOpaqueGreen);
    const unsigned top = m_images.add(10, 3, kOpaqueRed), upper = m_images.add(10, 1, kYellow),
                   centre = m_images.add(10, 4, kOpaqueGreen), lower = m_images.add(10, 1, kCyan),
                   bottom = m_images.add(10, 2, kOpaqueBlue);
    const int x = 10, y = 5;
    struct Case {
        const char* what;
        std::unique_ptr<V2ORImage> image;
        int width, height;
        std::vector<Band> bands;
    };
    // Three-part keeps the caps at natural width and stretches the middle over 50 - 6 - 4 = 40.
    // Edge-stretched keeps the middle at its 20 and lets the caps share the rest: 80 as 40 and 40,
    // and 81 as 40 and 41, with the odd column on the right.
    Case cases[] = {
        {"three-part", std::make_unique<V2ORImage>(&m_data, left, middle, right, 50, 10, false), 50, 10,
         {{{10, 5, 6, 10}, 0xFF0000}, {{16, 5, 40, 10}, 0x00FF00}, {{56, 5, 4, 10}, 0x0000FF}}},
        {"edge-stretched, even", std::unique_ptr<V2ORImage>(V2ORImage::CreateEdgeStreched(&m_data, left, wideMiddle, right, 100, 10, false)), 100, 10,
         {{{10, 5, 40, 10}, 0xFF0000}, {{50, 5, 20, 10}, 0x00FF00}, {{70, 5, 40, 10}, 0x0000FF}}},
        {"edge-stretched, odd", std::unique_ptr<V2ORImage>(V2ORImage::CreateEdgeStreched(&m_data, left, wideMiddle, right, 101, 10, false)), 101, 10,
         {{{10, 5, 40, 10}, 0xFF0000}, {{50, 5, 20, 10}, 0x00FF00}, {{70, 5, 41, 10}, 0x0000FF}}},
        // 20 rows less 3 + 4 + 2 leave 11: upper 5, lower 6.
        {"five-part, odd", std::make_unique<V2ORImage>(&m_data, top, upper, centre, lower, bottom, 10, 20, false), 10, 20,
         {{{10, 5, 10, 3}, 0xFF0000}, {{10, 8, 10, 5}, 0xFFFF00}, {{10, 13, 10, 4}, 0x00FF00},
          {{10, 17, 10, 6}, 0x00FFFF}, {{10, 23, 10, 2}, 0x0000FF}}},
    };
    DrawingSurface surface(130, 40);
    for (Case& c : cases) {
        surface.fill(0xFFFFFF);
        // Drops the fill's and the previous case's invalidations so only this draw's remain.
        surface.takeInvalidated();
        c.image->AlphaBlend(surface.device(), x, y, c.width, c.height, 255);
        const auto pixels = surface.read();
        // An inked box equal to the target box shows the parts ink nothing outside it and leave no
        // white gap at its edges; the bands then check the inside.
        EXPECT_TRUE(SameRect(pixels->inkBox(), {x, y, c.width, c.height})) << c.what;
        for (const Band& band : c.bands)
            EXPECT_EQ(pixels->countOther(band.area, band.colour), 0)
                << c.what << " band at " << band.area.x << "," << band.area.y;
        // Each part asks for the repaint of its own rectangle; together they are the box.
        GdkRegion* region = gdk_region_new();
        for (const GdkRectangle& r : surface.takeInvalidated())
            gdk_region_union_with_rect(region, &r);
        GdkRectangle clip;
        gdk_region_get_clipbox(region, &clip);
        // The bounding box of all invalidated rectangles must be exactly the drawn box.
        EXPECT_TRUE(SameRect(clip, {x, y, c.width, c.height})) << c.what;
        gdk_region_destroy(region);
    }
}

TEST_F(ImageTest, NinePartEdgesStartBelowTheirCorners)
{
    const unsigned topLeft = m_images.add(5, 4, kOpaqueRed), topEdge = m_images.add(1, 4, kYellow),
                   topRight = m_images.add(6, 8, kOpaqueBlue), leftEdge = m_images.add(5, 1, kCyan),
                   centre = m_images.add(1, 1, kOpaqueGreen), rightEdge = m_images.add(6, 1, kMagenta),
                   bottomLeft = m_images.add(5, 3, kBlack), bottomEdge = m_images.add(1, 3, kYellow),
                   bottomRight = m_images.add(6, 3, kOpaqueRed);
    V2ORImage image(&m_data, topLeft, topEdge, topRight, leftEdge, centre, rightEdge, bottomLeft, bottomEdge,
                    bottomRight, 40, 30, false);
    ASSERT_TRUE(image.CalcImageRects(10, 20, 40, 30));
    // Part rectangles are left, top, right, bottom. The top-right corner is 6 x 8, so the right
    // edge starts at row 28 while the left edge starts at 24 below its 4-row corner. The middle
    // column spans 40 - 5 - 6 = 29, from 15 to 44, and the 3-row bottom band takes rows 47 to 50.
    const V2OR::Rect expected[] = {
        {10, 20, 15, 24}, {15, 20, 44, 24}, {44, 20, 50, 28}, {10, 24, 15, 47}, {15, 24, 44, 47},
        {44, 28, 50, 47}, {10, 47, 15, 50}, {15, 47, 44, 50}, {44, 47, 50, 50},
    };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(image.GetPartRect(i), expected[i]) << "part " << i;

    DrawingSurface surface(60, 60);
    image.AlphaBlend(surface.device(), 10, 20, 40, 30, 255);
    const auto pixels = surface.read();
    EXPECT_EQ(pixels->at(10, 25), 0x00FFFFu);  // left edge below the 4-row corner
    EXPECT_EQ(pixels->at(49, 25), 0x0000FFu);  // still the 8-row top-right corner
    EXPECT_EQ(pixels->at(49, 28), 0xFF00FFu);  // right edge below it
}

TEST_F(ImageTest, MissingRequiredPartDrawsNothing)
{
    const unsigned a = m_images.add(4, 4, kOpaqueRed);
    // An id of 0 marks a part as absent; each image here lacks a part it needs.
    std::unique_ptr<V2ORImage> images[] = {
        std::make_unique<V2ORImage>(&m_data, a, a, 0, 30, 10, false),  // three-part without right
        std::unique_ptr<V2ORImage>(V2ORImage::CreateEdgeStreched(&m_data, a, 0, a, 30, 10, false)),
        std::make_unique<V2ORImage>(&m_data, a, a, 0, a, a, 30, 10, false),  // five-part without middle
        std::make_unique<V2ORImage>(&m_data, a, a, a, a, 0, a, a, a, a, 30, 10, false),  // nine-part without centre
        std::make_unique<V2ORImage>(&m_data, 0, false, 0, 0),
    };
    DrawingSurface surface(50, 20);
    for (auto& image : images) {
        image->AlphaBlend(surface.device(), 0, 0, 30, 10, 255);
        image->AlphaBlend(surface.device(), 0, 0, 30, 10, 128);
        image->StretchBlt(surface.device(), 0, 0, 30, 10);
    }
    // Neither full alpha, half alpha nor StretchBlt inks or invalidates anything for them.
    EXPECT_EQ(surface.read()->inkBox().width, 0);
    EXPECT_TRUE(surface.takeInvalidated().empty());

    // Optional parts may be missing: a three-part image without middle draws its caps.
    V2ORImage caps(&m_data, a, 0, a, 30, 10, false);
    caps.AlphaBlend(surface.device(), 0, 0, 30, 10, 255);
    const auto pixels = surface.read();
    EXPECT_EQ(pixels->countOther({0, 0, 4, 10}, 0xFF0000), 0);
    // Without a middle the caps stay 4 wide and the 30 - 8 = 22 columns between them stay white.
    EXPECT_EQ(pixels->countOther({4, 0, 22, 10}, 0xFFFFFF), 0);
    EXPECT_EQ(pixels->countOther({26, 0, 4, 10}, 0xFF0000), 0);
}

TEST_F(ImageTest, CropDrawsThePartOfASingleImageThatTheBoxCoversUnscaled)
{
    const unsigned a = m_images.add(4, 4, kOpaqueRed);
    DrawingSurface surface(40, 20);
    V2ORImage three(&m_data, a, a, a, 30, 10, false);
    // Crop draws only single images, so the three-part one leaves the surface white.
    three.AlphaBlendCrop(surface.device(), 0, 0, 30, 10, 255);
    EXPECT_EQ(surface.read()->inkBox().width, 0);
    V2ORImage single(&m_data, a, false, 0, 0);
    single.AlphaBlendCrop(surface.device(), 2, 3, 30, 10, 255);  // a box larger than the image
    // The box only clips: a 4 x 4 picture in a 30 x 10 box lands at natural size.
    EXPECT_TRUE(SameRect(surface.read()->inkBox(), {2, 3, 4, 4}));
    surface.fill(0xFFFFFF);
    V2ORImage bar(&m_data, m_images.add(30, 8, kOpaqueRed), false, 0, 0);
    bar.AlphaBlendCrop(surface.device(), 0, 0, 12, 10, 255);
    // A 30 x 8 bar in a 12 x 10 box keeps 12 of its columns and all 8 rows.
    EXPECT_TRUE(SameRect(surface.read()->inkBox(), {0, 0, 12, 8}));
    bar.AlphaBlendCrop(surface.device(), 0, 0, 0, 8, 255);  // nothing of it
    // A zero-width box draws nothing, so the earlier ink is unchanged.
    EXPECT_TRUE(SameRect(surface.read()->inkBox(), {0, 0, 12, 8}));
}

TEST_F(ImageTest, OneDecodedImagePerIdAndVariantInAContext)
{
    const unsigned id = m_images.add(8, 8, kOpaqueRed);
    V2ORImage first(&m_data, id, false, 0, 0);
    V2ORImage second(&m_data, id, id, id, 20, 8, false);
    V2ORImage grey(&m_data, id, true, 0, 0);
    V2ORInstanceGlobalData other;
    V2ORImage elsewhere(&other, id, false, 0, 0);
    ASSERT_NE(first.GetPart(0), nullptr);
    // One store per V2ORInstanceGlobalData hands out a single decoded image per id and grey flag.
    // Parts of different images share it, the grey variant is a separate one, another context
    // decodes its own, and id 0 gives null.
    EXPECT_EQ(first.GetPart(0), second.GetPart(0));
    EXPECT_EQ(first.GetPart(0), second.GetPart(2));
    EXPECT_NE(first.GetPart(0), grey.GetPart(0));
    EXPECT_EQ(grey.GetPart(0), m_data.m_imageStore.GetPngFromRes(id, true));
    EXPECT_NE(first.GetPart(0), elsewhere.GetPart(0));
    EXPECT_EQ(m_data.m_imageStore.GetPngFromRes(0, false), nullptr);

    // The grey variant is greyed once, the colour one not at all.
    DrawingSurface surface(20, 10);
    first.AlphaBlend(surface.device(), 0, 0, 255);
    grey.AlphaBlend(surface.device(), 10, 0, 255);
    const auto pixels = surface.read();
    EXPECT_EQ(pixels->at(1, 1), 0xFF0000u);
    // Red 255 -> level 76 -> 53, at alpha 178 over white.
    const uint32_t greyPixel = pixels->at(11, 1);
    // White under alpha 178 leaves 255 - 178 = 77; (53 x 178 + 255 x 77) / 255 = 113 by integer
    // division, and the tolerance of 1 allows for the compositor's rounding.
    EXPECT_NEAR(static_cast<int>(greyPixel >> 16), (53 * 178 + 255 * 77) / 255, 1);
    // Red equal to blue shows the pixel is grey.
    EXPECT_EQ(greyPixel >> 16, greyPixel & 0xFF);
}

TEST_F(ImageTest, RepeatedDrawsAtOneSizeDoNotRescale)
{
    CPngImage image(new CPngImagePrivate(SolidPixbuf(10, 10, kOpaqueGreen)));
    DrawingSurface surface(60, 60);
    image.AlphaBlend(surface.device(), 0, 0, 10, 10, 255);
    EXPECT_EQ(image.getImpl()->scaledCopy(), nullptr);  // the source's own size
    image.AlphaBlend(surface.device(), 0, 0, 20, 30, 255);
    // A draw at a new size keeps a scaled copy of that size.
    GdkPixbuf* scaled = image.getImpl()->scaledCopy();
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(scaled), 20);
    EXPECT_EQ(gdk_pixbuf_get_height(scaled), 30);
    image.AlphaBlend(surface.device(), 5, 5, 20, 30, 128);
    image.StretchBlt(surface.device(), 0, 0, 20, 30);
    image.AlphaBlend(surface.device(), 0, 0, 10, 10, 255);
    // Redraws at 20 x 30, by a blend at another alpha or by StretchBlt, reuse the copy, and a
    // natural-size draw in between does not drop it.
    EXPECT_EQ(image.getImpl()->scaledCopy(), scaled);
    image.AlphaBlend(surface.device(), 0, 0, 40, 30, 255);
    EXPECT_NE(image.getImpl()->scaledCopy(), nullptr);
    // A new size replaces the copy with one of that size.
    EXPECT_EQ(gdk_pixbuf_get_width(image.getImpl()->scaledCopy()), 40);
}

// Red at alpha 200 over white, as GDK-Pixbuf composites it.
bool IsBlendedRed(uint32_t colour)
{
    const int green = static_cast<int>(colour >> 8 & 0xFF);
    return colour >> 16 == 0xFF && (colour & 0xFF) == static_cast<uint32_t>(green) && green >= 54 && green <= 56;
}

TEST_F(ImageTest, PartialAlphaBlendsTheVisiblePartOnly)
{
    CPngImage image(new CPngImagePrivate(SolidPixbuf(20, 20, kOpaqueRed)));
    DrawingSurface surface(100, 80);
    const struct {
        int x, y;
        GdkRectangle drawn;  // width 0: nothing
    } cases[] = {
        {40, 30, {40, 30, 20, 20}},  {-10, 30, {0, 30, 10, 20}}, {90, 30, {90, 30, 10, 20}},
        {40, -10, {40, 0, 20, 10}},  {40, 70, {40, 70, 20, 10}}, {-10, -10, {0, 0, 10, 10}},
        {-20, 30, {0, 0, 0, 0}},     {100, 30, {0, 0, 0, 0}},    {40, 80, {0, 0, 0, 0}},
        {-2147483600, 30, {0, 0, 0, 0}},
    };
    // The image is 20 x 20 on a 100 x 80 surface, and each drawn box is its rectangle clipped to
    // the surface. At x -10 that keeps 10 columns from 0; x 100 or y 80 lies wholly outside, and x
    // -2147483600 lies far off to the left.
    for (const auto& c : cases) {
        // Each case is drawn both through the natural-size overload and with the size given, and
        // both must give the same result.
        for (int natural = 0; natural < 2; ++natural) {
            surface.fill(0xFFFFFF);
            surface.takeInvalidated();
            if (natural)
                image.AlphaBlend(surface.device(), c.x, c.y, 200);
            else
                image.AlphaBlend(surface.device(), c.x, c.y, 20, 20, 200);
            const auto pixels = surface.read();
            const auto invalid = surface.takeInvalidated();
            if (c.drawn.width == 0) {
                EXPECT_EQ(pixels->inkBox().width, 0) << c.x << "," << c.y;
                // Nothing drawn must also mean nothing invalidated.
                EXPECT_TRUE(invalid.empty()) << c.x << "," << c.y;
                continue;
            }
            EXPECT_TRUE(SameRect(pixels->inkBox(), c.drawn)) << c.x << "," << c.y;
            EXPECT_TRUE(IsBlendedRed(pixels->at(c.drawn.x, c.drawn.y))) << std::hex << pixels->at(c.drawn.x, c.drawn.y);
            // A visible draw invalidates exactly one rectangle, the clipped box.
            ASSERT_EQ(invalid.size(), 1u);
            EXPECT_TRUE(SameRect(invalid[0], c.drawn)) << c.x << "," << c.y;
        }
    }
}

}  // namespace
