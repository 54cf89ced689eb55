// The labels' sizes and drawing on the pinned fonts: static texts sized to their text or
// wrapped at a width.
#include <gtest/gtest.h>

#include <string>

#include "drawing_surface.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr V2OR::TextFlags kNoFlags{};
const wchar_t* const kLongText = L"A label long enough to wrap at eighty pixels onto several lines";

V2OR::Size TextSize(const wchar_t* text, V2ORFont* font = &gG2Font)
{
    return V2ORTextImage::CalcRequiredSize(text, font, kNoFlags);
}

TEST(StaticText, SizesItselfToItsTextOrItsWrappedText)
{
    V2ORInstanceGlobalData data;
    data.GetGlobalStyleSheet()->m_eTextFlags = V2OR::TextWordWrap;
    const V2OR::Size oneLine = TextSize(kLongText);
    const int wrapped = V2ORTextImage::CalcRequiredHeight(kLongText, &gG2Font, V2OR::TextWordWrap, 80);
    ASSERT_GT(wrapped, oneLine.height);
    struct Case {
        const char* what;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // Paddings 3, 4, 5, 6: only the left and top ones count.
    const Case cases[] = {
        {"automatic", 0, 0, 3 + oneLine.width, 5 + oneLine.height},
        {"wrapped at a width", 80, 0, 80, 5 + wrapped},
        {"fixed", 70, 30, 70, 30},
    };
    for (const Case& c : cases) {
        V2ORStaticText text(&data, kLongText, c.width, c.height, 3, 4, 5, 6, 9);
        EXPECT_EQ(text.m_nWidth, c.expectedWidth) << c.what;
        EXPECT_EQ(text.m_nHeight, c.expectedHeight) << c.what;
        EXPECT_EQ(text.m_nActualWidth, c.expectedWidth) << c.what;
        EXPECT_EQ(text.m_nActualHeight, c.expectedHeight) << c.what;
        EXPECT_EQ(text.m_nVirtualHeight, c.expectedHeight) << c.what;
        // A one-word text sizes the same way again; a fixed size stays.
        text.UpdateText(L"Short");
        const bool fixed = c.height != 0;
        const int height = fixed ? 30
                           : c.width ? 5 + V2ORTextImage::CalcRequiredHeight(L"Short", &gG2Font, V2OR::TextWordWrap, 80)
                                     : 5 + TextSize(L"Short").height;
        EXPECT_EQ(text.m_nWidth, fixed || c.width ? c.expectedWidth : 3 + TextSize(L"Short").width) << c.what;
        EXPECT_EQ(text.m_nHeight, height) << c.what;
    }
    EXPECT_EQ(V2ORStaticText::CalcRequiredSize(&data, CString(L"Short")), TextSize(L"Short"));
    data.GetGlobalStyleSheet()->m_pFont = &gG2BoldFont16;
    EXPECT_EQ(V2ORStaticText::CalcRequiredSize(&data, CString(L"Short")), TextSize(L"Short", &gG2BoldFont16));
}

TEST(StaticText, DrawsInsideItsPaddingsAndRendersAnewAfterAChange)
{
    V2ORInstanceGlobalData data;
    data.GetGlobalStyleSheet()->m_nTextColor = 0xFF000000;
    widgets_test::DrawingSurface surface(200, 40);
    V2ORStaticText text(&data, L"Wide text", 0, 0, 10, 0, 8, 0, 1);
    const auto draw = [&] {
        surface.fill(0xFFFFFF);
        text.DrawContainer(surface.device(), {20, 5, 20 + text.m_nActualWidth - 1, 5 + text.m_nActualHeight - 1});
        return surface.read()->inkBox();
    };
    const GdkRectangle ink = draw();
    EXPECT_GE(ink.x, 30);
    EXPECT_GE(ink.y, 13);
    EXPECT_LE(ink.x + ink.width, 30 + TextSize(L"Wide text").width + 2);  // glyphs may overhang a pixel
    ASSERT_NE(text.m_pTextImage, nullptr);
    EXPECT_EQ(text.m_pTextImage->ImgWidth(), text.m_nActualWidth - 10);

    text.UpdateText(L"W");
    EXPECT_EQ(text.m_pTextImage, nullptr);
    EXPECT_LT(draw().width, ink.width);
    text.ParentContainerChanged();
    EXPECT_EQ(text.m_pTextImage, nullptr);
}

}  // namespace
