// The screen renderer's scaled conversions against a double-precision reference that
// samples at the same 16.16 positions (ImagePos, rows from the top): bilinear at 150
// percent and area average at 50 percent, on random images of each depth, in colour and
// grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "render_fixture.h"

namespace session_test {
namespace {

struct DepthCase {
    const char* name;
    int depth;
    uint32_t compression;
    std::vector<uint32_t> colorData;
};

std::vector<DepthCase> DepthCases(std::mt19937& random)
{
    std::vector<uint32_t> table4(16), table8(256);
    for (auto& entry : table4)
        entry = random() & 0xFFFFFF;
    for (auto& entry : table8)
        entry = random() & 0xFFFFFF;
    return {
        {"4-bit", 4, kBiRgb, table4},
        {"8-bit", 8, kBiRgb, table8},
        {"15-bit", 15, kBiBitfields, {0x7C00, 0x03E0, 0x001F}},
        {"16-bit 5-6-5", 16, kBiBitfields, {0xF800, 0x07E0, 0x001F}},
        {"24-bit", 24, kBiRgb, {}},
        {"32-bit", 32, kBiRgb, {}},
    };
}

class ScreenZoomTest : public ScreenRendererTest {
protected:
    // A random image of the case's format; `colours` gets each pixel's R, G, B as the
    // 100-percent conversion gives them (rows bottom row first, like the buffer).
    void MakeRandomImage(const DepthCase& c, int width, int height, std::mt19937& random)
    {
        m_width = width;
        m_height = height;
        unsigned char* bits = MakeFormat(FormatHeader(width, height, c.depth, c.compression, 0, c.colorData));
        ASSERT_NE(bits, nullptr);
        const size_t size = static_cast<size_t>(renderer.GetStride()) * height;
        for (size_t i = 0; i < size; ++i)
            bits[i] = static_cast<unsigned char>(random());
        // The reference colours: the 100-percent conversion, already checked exactly.
        RenderAll();
        m_colours.assign(static_cast<size_t>(width) * height, Rgb{});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                m_colours[static_cast<size_t>(y) * width + x] = DisplayPixel(x, y);
    }

    const Rgb& Colour(int x, int y) const { return m_colours[static_cast<size_t>(y) * m_width + x]; }

    // The image row from the top at buffer row `row` of an image `height` rows high.
    static int FromTop(int row, int height) { return height - 1 - row; }

    // The bilinear value of display pixel (x, y) (y a buffer row) in double precision:
    // the image pixel at its position blended toward the right and the row below.
    std::array<double, 3> Bilinear(int x, int y)
    {
        const double sx = renderer.ImagePos(x) / 65536.0;
        const double sy = renderer.ImagePos(FromTop(y, renderer.GetHeight())) / 65536.0;
        const int c0 = std::min(static_cast<int>(sx), m_width - 1),
                  c1 = std::min(static_cast<int>(sx) + 1, m_width - 1);
        const int r0 = FromTop(std::min(static_cast<int>(sy), m_height - 1), m_height),
                  r1 = FromTop(std::min(static_cast<int>(sy) + 1, m_height - 1), m_height);
        const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
        std::array<double, 3> v{};
        for (int c = 0; c < 3; ++c)
            v[c] = (1 - fx) * (1 - fy) * Colour(c0, r0)[c] + fx * (1 - fy) * Colour(c1, r0)[c] +
                   (1 - fx) * fy * Colour(c0, r1)[c] + fx * fy * Colour(c1, r1)[c];
        return v;
    }

    // The covered source pixels of display index d (from the left or the top) along an
    // axis of `size`, with their exact coverage (fractions of a pixel).
    std::vector<std::pair<int, double>> Coverage(int d, int size) const
    {
        const uint64_t begin = renderer.ImagePos(d), end = renderer.ImagePos(d + 1);
        std::vector<std::pair<int, double>> covered;
        for (uint64_t i = begin >> 16; i <= (end >> 16); ++i) {
            const double lo = std::max<double>(begin, i << 16), hi = std::min<double>(end, (i + 1) << 16);
            if (hi > lo)
                covered.emplace_back(std::min<int>(static_cast<int>(i), size - 1), (hi - lo) / 65536.0);
        }
        return covered;
    }

    // The area average of display pixel (x, y) in double precision.
    std::array<double, 3> AreaAverage(int x, int y)
    {
        std::array<double, 3> sum{};
        double total = 0;
        for (const auto& [row, rowWeight] : Coverage(FromTop(y, renderer.GetHeight()), m_height))
            for (const auto& [column, columnWeight] : Coverage(x, m_width)) {
                const double w = rowWeight * columnWeight;
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * Colour(column, FromTop(row, m_height))[c];
                total += w;
            }
        for (auto& v : sum)
            v /= total;
        return sum;
    }

    // How far any display pixel lies outside what the reference allows: each channel
    // within 1 of the reference, or for 15 to 32 bits in grey, the grey (area: (R >> 2) +
    // (G >> 1) + (B >> 2), bilinear: G / 2 + B / 4 + R / 4) of channels each within 1.
    template <class Reference>
    double Excess(Reference reference, bool greyOfChannels, bool areaGrey)
    {
        const auto greyOf = [&](const std::array<double, 3>& v, double shift) {
            unsigned ch[3];
            for (int c = 0; c < 3; ++c) {
                const double moved = shift < 0 ? std::ceil(v[c] + shift) : std::floor(v[c] + shift);
                ch[c] = static_cast<unsigned>(std::clamp(moved, 0.0, 255.0));
            }
            if (areaGrey)
                return static_cast<double>((ch[0] >> 2) + (ch[1] >> 1) + (ch[2] >> 2));
            return static_cast<double>(ch[1] / 2 + ch[2] / 4 + ch[0] / 4);
        };
        double largest = 0;
        for (int y = 0; y < renderer.GetHeight(); ++y)
            for (int x = 0; x < renderer.GetWidth(); ++x) {
                const std::array<double, 3> expected = reference(x, y);
                const Rgb actual = DisplayPixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    const double lo = greyOfChannels ? greyOf(expected, -1) : expected[c] - 1;
                    const double hi = greyOfChannels ? greyOf(expected, 1) : expected[c] + 1;
                    largest = std::max({largest, lo - actual[c], actual[c] - hi});
                }
            }
        return largest;
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<Rgb> m_colours;
};

TEST_F(ScreenZoomTest, BilinearAndAreaAverageStayWithinOneOfTheReference)
{
    std::mt19937 random(29);
    for (const auto& c : DepthCases(random)) {
        for (bool grey : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (grey ? ", grey" : ", colour"));
            renderer.SetZoom(100, 0, 0);
            canvas.unfocused = false;
            MakeRandomImage(c, 61, 47, random);
            canvas.unfocused = grey;
            if (grey && c.depth < 15)
                MakeRandomImage(c, 61, 47, random);  // the grey table is the reference then
            const bool greyOfChannels = grey && c.depth >= 15;

            renderer.SetZoom(150, 1, 0);
            ASSERT_EQ(renderer.GetWidth(), 91);
            EXPECT_LE(Excess([&](int x, int y) { return Bilinear(x, y); }, greyOfChannels, false), 0.0);

            renderer.SetZoom(50, 1, 0);
            ASSERT_EQ(renderer.GetWidth(), 30);
            EXPECT_LE(Excess([&](int x, int y) { return AreaAverage(x, y); }, greyOfChannels, true), 0.0);
        }
    }
}

// Where a display pixel starts on an image pixel's edge, the picture shows that pixel
// alone and the pointer there names it, on both axes (a truncated inverse factor put
// display pixel 3k at 150 percent on image pixel 2k - 1, blended toward 2k).
TEST_F(ScreenZoomTest, ADisplayPixelOnAnImagePixelsEdgeShowsAndNamesThatPixel)
{
    std::mt19937 random(11);
    MakeRandomImage(DepthCases(random)[5], 64, 48, random);
    for (int zoom : {125, 150, 175, 200}) {
        SCOPED_TRACE(zoom);
        renderer.SetZoom(zoom, 1, 0);
        int edges = 0;
        for (int d = 0; d < renderer.GetHeight(); ++d) {
            if (d * 100 % zoom != 0)
                continue;
            const int p = d * 100 / zoom;
            EXPECT_EQ(renderer.NZPos(d), p);
            EXPECT_EQ(DisplayPixel(d, FromTop(d, renderer.GetHeight())), Colour(p, FromTop(p, m_height))) << d;
            ++edges;
        }
        EXPECT_GE(edges, 12);
    }
}

TEST_F(ScreenZoomTest, RenderScreenAtAZoomConvertsTheAreaWithAMargin)
{
    std::mt19937 random(7);
    MakeRandomImage(DepthCases(random)[5], 200, 100, random);
    renderer.SetZoom(200, 0, 0);
    FillDisplay(0);
    canvas.record.Clear();
    const Toolkit::Rect r{10, 10, 20, 20};
    renderer.RenderScreen(&r);
    // Display columns 18..42 and buffer rows 2 * (100 - 20) - 2 .. 2 * (100 - 10) + 2.
    EXPECT_EQ(canvas.record.Lines(), std::vector<std::string>{"UpdateBmp(18,18,42,42)"});
    EXPECT_EQ(DisplayPixel(17, 170), (Rgb{0, 0, 0}));
    EXPECT_EQ(DisplayPixel(42, 170), (Rgb{0, 0, 0}));
    EXPECT_EQ(DisplayPixel(30, 157), (Rgb{0, 0, 0}));
    EXPECT_EQ(DisplayPixel(30, 182), (Rgb{0, 0, 0}));
    // Display rows from the top 40 and 18 show image rows 20 and 9 alone.
    EXPECT_EQ(DisplayPixel(20, 159), Colour(10, 79));
    EXPECT_EQ(DisplayPixel(40, 181), Colour(20, 90));
}

}  // namespace
}  // namespace session_test
