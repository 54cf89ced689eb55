// Every line end the cut counts (km::IsLineBreak) ends a line where a text is measured
// and where it is drawn: the host's "a<VT>b" was one line with a hex box in it on the
// screen, and two lines for the cut.
#include <gtest/gtest.h>

#include <pango/pango.h>

#include <string>

#include "widgets/gtk/v2or_text_image_private.h"
#include "widgets/text_fit.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr V2OR::TextFlags kWrappedText = static_cast<V2OR::TextFlags>(0x61);
constexpr int kWrapWidth = 270;

// Glyphs Pango draws as a box with the character's code in it.
int HexBoxes(PangoLayout* layout)
{
    int boxes = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        const PangoGlyphItem* run = pango_layout_iter_get_run_readonly(iter);
        if (!run)
            continue;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i)
            boxes += (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return boxes;
}

int WrappedHeight(const std::wstring& text)
{
    return V2ORTextImage::CalcRequiredHeight(text.c_str(), &gG2Font, kWrappedText, kWrapWidth);
}

// "a<end>b" is measured and drawn as "a LF b" is, whatever the end; CR LF is one end, LF
// CR two. The cut to the height of two lines keeps the same two lines that are drawn.
TEST(TextLineEnds, EveryLineEndOfTheCutBreaksTheDrawnText)
{
    const struct Case {
        const char* name;
        std::wstring end;
        int lines;  // of "a<end>b"
    } cases[] = {
        {"LF", L"\n", 2},
        {"CR", L"\r", 2},
        {"CR LF", L"\r\n", 2},
        {"VT", L"\v", 2},
        {"FF", L"\f", 2},
        {"NEL", L"\u0085", 2},
        {"line separator", L"\u2028", 2},
        {"paragraph separator", L"\u2029", 2},
        {"LF CR", L"\n\r", 3},
        {"VT FF NEL", L"\v\f\u0085", 4},
    };
    const std::wstring lf = L"a\nb";
    const int twoLines = WrappedHeight(lf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring text = L"a" + c.end + L"b";
        for (const V2OR::TextFlags flags : {kWrappedText, V2OR::TextSingleLine}) {
            SCOPED_TRACE(flags == kWrappedText ? "wrapped" : "single line");
            V2ORTextImage drawn(&gG2Font, text.c_str(), -1, kWrapWidth, 200, flags, 0xFF000000);
            PangoLayout* layout = drawn.getImpl()->layout();
            EXPECT_EQ(pango_layout_get_line_count(layout), c.lines);
            EXPECT_EQ(HexBoxes(layout), 0);
            EXPECT_EQ(drawn.Height(), V2ORTextImage::CalcRequiredHeight(text.c_str(), &gG2Font, flags, kWrapWidth));
        }
        if (c.lines == 2) {
            EXPECT_EQ(WrappedHeight(text), twoLines);
            EXPECT_EQ(V2ORTextImage::CalcRequiredSize(text.c_str(), &gG2Font, V2OR::TextFlags{}),
                      V2ORTextImage::CalcRequiredSize(lf.c_str(), &gG2Font, V2OR::TextFlags{}));
            const std::wstring three = text + c.end + L"c";
            EXPECT_EQ(CutToHeight(three, &gG2Font, kWrappedText, kWrapWidth, twoLines), text + kCutTextEnding);
        }
    }
}

}  // namespace
