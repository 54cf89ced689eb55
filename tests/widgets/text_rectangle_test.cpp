// Texts and rectangles drawn into a back buffer tagged "zvrwindow" and read back: the
// measures, the single-line placement by the flags, the colour, plain (never markup)
// text, borders and transparent fills, and the repaint request of exactly the drawn box.
#include <gtest/gtest.h>

#include <pango/pango.h>

#include <string>

#include "drawing_surface.h"
#include "widgets/gtk/v2or_text_image_private.h"
#include "widgets/v2or_font.h"
#include "widgets/v2or_rectangle.h"
#include "widgets/v2or_text_image.h"

namespace {

using widgets_test::DrawingSurface;
using widgets_test::SameRect;

// Opaque black; the top byte is the one ColourIgnoresTheAlphaByte shows has no effect, and the low
// three bytes hold red, green and blue.
constexpr V2ORColor kBlack = 0xFF000000;

// Casts raw bits to the flag enum so the cases can list them as hex numbers; no bit is checked
// here.
V2OR::TextFlags Flags(unsigned bits)
{
    return static_cast<V2OR::TextFlags>(bits);
}

// Reads back the UTF-8 string the Pango layout holds, which is what the image made of its
// wide-character text.
std::string LayoutText(const V2ORTextImage& text)
{
    return pango_layout_get_text(text.getImpl()->layout());
}

class TextTest : public testing::Test {
protected:
    V2ORFont m_font{12, 0};
};

TEST_F(TextTest, Measures)
{
    // Empty text measures zero wide, yet its height, even for a null pointer, is at least one
    // pixel.
    EXPECT_EQ(V2ORTextImage::CalcRequiredSize(L"", &m_font, Flags(0)).width, 0);
    EXPECT_GE(V2ORTextImage::CalcRequiredHeight(L"", &m_font, Flags(0), 100), 1);
    EXPECT_GE(V2ORTextImage::CalcRequiredHeight(nullptr, &m_font, Flags(0), 100), 1);

    const wchar_t* sentence = L"The quick brown fox jumps over the lazy dog";
    const V2OR::Size line = V2ORTextImage::CalcRequiredSize(sentence, &m_font, Flags(0));
    EXPECT_GT(line.width, 100);
    EXPECT_GT(line.height, 0);
    // The sentence is wider than 100 px on one line, so with 0x40 at 100 px it must take at least
    // three lines.
    EXPECT_GE(V2ORTextImage::CalcRequiredHeight(sentence, &m_font, Flags(0x40), 100), 3 * line.height);

    // The image keeps the box it was given (100 × 80) as ImgWidth and ImgHeight, while Height
    // reports the measured wrapped height even if that passes 80.
    V2ORTextImage text(&m_font, sentence, -1, 100, 80, Flags(0x40), kBlack);
    EXPECT_EQ(text.ImgWidth(), 100);
    EXPECT_EQ(text.ImgHeight(), 80);
    EXPECT_LE(text.Width(), 100);
    EXPECT_EQ(text.Height(), V2ORTextImage::CalcRequiredHeight(sentence, &m_font, Flags(0x40), 100));
}

TEST_F(TextTest, SingleLinePlacementAndRepaint)
{
    DrawingSurface surface(300, 120);
    const int x = 20, y = 10, boxWidth = 200, boxHeight = 60;
    const wchar_t* caption = L"Hi there";

    // Its ink box is the unshifted position; each case adds its own offset to it.
    V2ORTextImage reference(&m_font, caption, -1, boxWidth, boxHeight, Flags(0x88), kBlack);
    reference.Draw(surface.device(), x, y);
    const GdkRectangle ink = surface.read()->inkBox();
    ASSERT_GT(ink.width, 0);
    // Offsets come from the text's measured size inside the 200 × 60 box: a text 60 wide and 20
    // high gives centreX 70, bottomY 40 and centreY 20.
    const int centreX = (boxWidth - reference.Width()) / 2;
    const int bottomY = boxHeight - reference.Height();
    const int centreY = (boxHeight - reference.Height()) / 2;

    const struct {
        unsigned flags;
        int dx, dy;
    } cases[] = {
        {0x80, 0, 0},  {0x82, 0, 0},        // right alignment does nothing in single-line mode
        {0x84, centreX, 0}, {0x86, centreX, 0},  // centre wins over right
        {0x98, 0, 0},  {0xB8, 0, 0},        // top wins over bottom and centre
        {0x90, 0, bottomY}, {0xB0, 0, bottomY},  // bottom wins over centre
        {0xA0, 0, centreY}, {0xA4, centreX, centreY},
    };
    for (const auto& c : cases) {
        // Refilling and draining the repaint requests makes each case see only its own ink and its
        // own single request.
        surface.fill(0xFFFFFF);
        surface.takeInvalidated();
        V2ORTextImage text(&m_font, caption, -1, boxWidth, boxHeight, Flags(c.flags), kBlack);
        text.Draw(surface.device(), x, y);
        // Only the position may move; the same caption and font must give an ink box of the
        // reference's size.
        const GdkRectangle expected = {ink.x + c.dx, ink.y + c.dy, ink.width, ink.height};
        EXPECT_TRUE(SameRect(surface.read()->inkBox(), expected)) << std::hex << c.flags;
        const auto invalid = surface.takeInvalidated();
        ASSERT_EQ(invalid.size(), 1u) << std::hex << c.flags;
        // The repaint request is the whole box moved by the same offset, not just the ink.
        EXPECT_TRUE(SameRect(invalid[0], {x + c.dx, y + c.dy, boxWidth, boxHeight})) << std::hex << c.flags;
    }
}

TEST_F(TextTest, ColourIgnoresTheAlphaByte)
{
    DrawingSurface surface(200, 60);
    V2ORFont bold(16, 1);
    // Red with an alpha byte of zero: were that byte honoured, nothing would show, so any red ink
    // shows it is ignored.
    V2ORTextImage text(&bold, L"HIMW", -1, 200, 60, Flags(0x88), 0x00FF0000);
    text.Draw(surface.device(), 5, 5);
    const auto pixels = surface.read();
    int pure = 0, inked = 0;
    for (int py = 0; py < pixels->height(); ++py)
        for (int px = 0; px < pixels->width(); ++px) {
            const uint32_t colour = pixels->at(px, py);
            // Skipping the white background leaves only red blended over white.
            if (colour == 0xFFFFFF)
                continue;
            ++inked;
            pure += colour == 0xFF0000;
            // Red over white: red stays full, green and blue fade together.
            EXPECT_EQ(colour >> 16, 0xFFu);
            EXPECT_EQ(colour >> 8 & 0xFF, colour & 0xFF);
        }
    // Both counts must pass a floor, so an empty drawing cannot pass the loop's checks vacuously.
    EXPECT_GT(inked, 20);
    EXPECT_GT(pure, 10);  // the stems are opaque red
}

TEST_F(TextTest, TextIsPlainUtf8)
{
    const struct {
        const wchar_t* text;
        const char* utf8;
    } cases[] = {
        {L"<b>&amp;", "<b>&amp;"},  // never markup
        {L"\U0001F600!", "\xF0\x9F\x98\x80!"},  // characters above U+FFFF stay whole
        {L"a\xD800" L"b", "a\xEF\xBF\xBD" "b"},  // a lone surrogate becomes U+FFFD
        {L"", ""},
    };
    for (const auto& c : cases) {
        V2ORTextImage text(&m_font, c.text, -1, 200, 20, Flags(0x80), kBlack);
        EXPECT_EQ(LayoutText(text), c.utf8);
    }
    V2ORTextImage literal(&m_font, L"<b>&amp;", -1, 200, 20, Flags(0x80), kBlack);
    // Parsed as markup the text would show one "&"; being wider than three of them shows that all
    // eight characters are drawn.
    EXPECT_GT(literal.Width(), 3 * V2ORTextImage::CalcRequiredSize(L"&", &m_font, Flags(0)).width);
}

TEST(Rectangle, BordersFillsAndRepaint)
{
    DrawingSurface surface(100, 80);
    // A blue ground makes the box of non-blue pixels exactly what the rectangle covered.
    const uint32_t under = 0x0000FF;
    const int x = 10, y = 10, width = 40, height = 30;
    const GdkRectangle box = {x, y, width, height};
    const struct {
        int border;
        V2ORColor fill;
        uint32_t inside;  // expected colour well inside the border
        bool allBorder;
    } cases[] = {
        {0, 0xFF00FF00, 0x00FF00, false},
        {2, 0xFF00FF00, 0x00FF00, false},
        {3, 0x00000000, under, false},  // a transparent fill keeps what lies under it
        {15, 0xFF00FF00, 0, true},      // half the smaller side: all border
        {40, 0xFF00FF00, 0, true},
    };
    for (const auto& c : cases) {
        surface.fill(under);
        surface.takeInvalidated();
        V2ORRectangle rectangle(width, height, c.border, 0xFFFF0000, c.fill);
        rectangle.Draw(surface.device(), x, y, 255, false);
        const auto pixels = surface.read();
        EXPECT_TRUE(SameRect(pixels->inkBox(under), box)) << c.border;
        // Border 15 is half the 30 px height, so the borders meet and no fill is left; 40 passes
        // both sides yet must stay inside the box.
        if (c.allBorder) {
            EXPECT_EQ(pixels->countOther(box, 0xFF0000), 0) << c.border;
        } else {
            // The box less the border on each side: border 2 gives 36 × 26 at (12, 12).
            const GdkRectangle inner = {x + c.border, y + c.border, width - 2 * c.border, height - 2 * c.border};
            EXPECT_EQ(pixels->countOther(inner, c.inside), 0) << c.border;
            // The pixels that are not red are exactly the inner ones, so the border is a full red
            // ring c.border wide.
            EXPECT_EQ(pixels->countOther(box, 0xFF0000), inner.width * inner.height) << c.border;  // the rest is border
        }
        const auto invalid = surface.takeInvalidated();
        ASSERT_EQ(invalid.size(), 1u);
        EXPECT_TRUE(SameRect(invalid[0], box)) << c.border;
    }
}

TEST(Rectangle, VerticalLineShowsAtTheNextDraw)
{
    DrawingSurface surface(60, 40);
    V2ORRectangle rectangle(20, 10, 0, 0xFFFF0000, 0xFF00FF00);
    // Lines show only at the next Draw; 20 equals the width and -1 is negative, so only column 5
    // appears.
    rectangle.DrawVerticalLineAt(5);
    rectangle.DrawVerticalLineAt(20);  // outside: nothing
    rectangle.DrawVerticalLineAt(-1);
    rectangle.Draw(surface.device(), 0, 0, 255, false);
    const auto pixels = surface.read();
    // Column 5 is red across the full height, and the green fill on both sides of it is untouched.
    EXPECT_EQ(pixels->countOther({5, 0, 1, 10}, 0xFF0000), 0);
    EXPECT_EQ(pixels->countOther({0, 0, 5, 10}, 0x00FF00), 0);
    EXPECT_EQ(pixels->countOther({6, 0, 14, 10}, 0x00FF00), 0);
}

}  // namespace
