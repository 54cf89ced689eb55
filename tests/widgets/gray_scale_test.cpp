// The grey variant's arithmetic, exact to the double weights: no display needed.
#include <gtest/gtest.h>

#include <vector>

#include "test_images.h"
#include "widgets/gray_scale.h"
#include "widgets/gtk/png_image_private.h"
#include "widgets/png_image.h"

namespace {

// Every result is truncated. The double weights sum a hair under one, so white's luminance is 254;
// 0.7 x 254 = 177.8 gives 177, and the alpha 0.7 x 255 = 178.5 gives 178.
TEST(GrayScale, PixelsBecomeSevenTenthsOfTheirLuminance)
{
    const struct {
        unsigned char in[4];
        unsigned char out[4];
    } cases[] = {
        {{255, 255, 255, 255}, {177, 177, 177, 178}},  // white: luminance 254
        {{10, 10, 10, 255}, {6, 6, 6, 178}},           // grey 10: luminance 9, 6.3
        {{0, 0, 0, 200}, {0, 0, 0, 139}},              // black stays black; 0.7 x 200 a hair below 140
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{255, 0, 0, 255}, {53, 53, 53, 178}},  // red: 76.5 less a hair: 76
        {{0, 255, 0, 255}, {104, 104, 104, 178}},  // 150, and 0.7 x 150 a hair below 105
        {{0, 0, 255, 255}, {19, 19, 19, 178}},
        {{1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        unsigned char pixel[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        // One pixel, four bytes a row, four channels, so the alpha is scaled as well.
        V2OR::MakeGrayScalePixels(pixel, 1, 1, 4, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixel[i], c.out[i]) << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]} << " [" << i << "]";
    }
    EXPECT_EQ(V2OR::GrayLevel(255, 255, 255), 254u);
    EXPECT_EQ(V2OR::FadeLevel(254), 177u);
    EXPECT_EQ(V2OR::FadeLevel(10), 6u);
}

TEST(GrayScale, RgbRowsWithPaddingKeepThePadding)
{
    // Two RGB pixels a row, rows 8 bytes apart.
    std::vector<unsigned char> rows = {255, 255, 255, 10, 10, 10, 0xAA, 0xBB,
                                       0, 0, 0, 255, 255, 255, 0xCC, 0xDD};
    // Two pixels by two rows, 8 bytes a row and 3 channels: the trailing bytes 0xAA to 0xDD lie
    // past the pixels and must come out unchanged.
    V2OR::MakeGrayScalePixels(rows.data(), 2, 2, 8, 3);
    const std::vector<unsigned char> expected = {177, 177, 177, 6, 6, 6, 0xAA, 0xBB,
                                                 0, 0, 0, 177, 177, 177, 0xCC, 0xDD};
    EXPECT_EQ(rows, expected);
}

TEST(GrayScale, ImageGreysItsOwnCopy)
{
    CPngImage image(new CPngImagePrivate(widgets_test::SolidPixbuf(3, 2, 0xFFFFFFFF)));
    CPngImage other(new CPngImagePrivate(widgets_test::SolidPixbuf(3, 2, 0xFFFFFFFF)));
    // Both images start from separate solid white pixbufs; greying one must leave the other's
    // first byte at 255 and give the greyed one alpha 178.
    image.MakeGrayScale();
    const guchar* pixel = gdk_pixbuf_get_pixels(image.getImpl()->pixbuf());
    EXPECT_EQ(pixel[0], 177);
    EXPECT_EQ(pixel[3], 178);
    EXPECT_EQ(gdk_pixbuf_get_pixels(other.getImpl()->pixbuf())[0], 255);
}

}  // namespace
