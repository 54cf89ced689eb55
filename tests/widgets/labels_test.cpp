// The labels and containers on the pinned fonts: static texts sized to their text or
// wrapped at a width, the computer name cut to its space, progress items, groups sized to
// their title, and the columns of the wrapping container.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "test_elements.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_group.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_progress_item.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"
#include "widgets/v2or_wrapping_vertical_container.h"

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

using widgets_test::DrawingSurface;

// Draws the element over white in the rectangle {0, 0, its actual size} and returns the
// box of what it drew.
GdkRectangle DrawnBox(DrawingSurface& surface, V2ORLayoutElement& element)
{
    surface.fill(0xFFFFFF);
    element.DrawContainer(surface.device(), {0, 0, element.m_nActualWidth - 1, element.m_nActualHeight - 1});
    return surface.read()->inkBox();
}

TEST(ComputerName, DrawsTheNameInItsFrameAndCutsItWithAnEllipsisWhereItDoesNotFit)
{
    V2ORInstanceGlobalData data;
    data.GetGlobalStyleSheet()->m_nTextColor = 0xFF000000;
    const wchar_t* const name = L"WORKSTATION-OF-THE-ACCOUNTS-DEPARTMENT";
    V2ORComputerName label(&data, name, 3, 2, 0, 0, 114, nullptr, nullptr, true);
    EXPECT_TRUE(label.m_bFlexible);
    EXPECT_EQ(label.m_nWidth, 10);
    EXPECT_EQ(label.m_nTextWidth, TextSize(name).width);
    const int ellipsis = TextSize(L"...").width;
    EXPECT_EQ(label.m_nEllipsisWidth, ellipsis);
    const int frameHeight = label.m_pFrameLeft->GetHeight();
    DrawingSurface surface(600, 40);
    label.m_nActualHeight = frameHeight + 8;

    // Room for all of it: the frame is the name and 24 px wide, 12 px on either side.
    label.m_nActualWidth = 500;
    GdkRectangle box = DrawnBox(surface, label);
    EXPECT_EQ(label.m_nVisibleWidth, label.m_nTextWidth + 24);
    ASSERT_NE(label.m_pTextImage, nullptr);
    EXPECT_EQ(label.m_pTextImage->ImgWidth(), label.m_nTextWidth);
    // The frame centred: it reaches the rectangle's bottom row less the centring, and that
    // row is the last one of the rectangle (inclusive), so the frame is one row short.
    EXPECT_TRUE(widgets_test::SameRect(box, {3, 4, label.m_nTextWidth + 24, frameHeight - 1}));

    // Too narrow: the name is cut into a box W - "..." + 12 wide, and "..." follows, all
    // inside the frame.
    label.m_nActualWidth = 150;
    box = DrawnBox(surface, label);
    const int available = 149 - 2 - 3;
    EXPECT_EQ(label.m_nVisibleWidth, available);
    EXPECT_EQ(label.m_pTextImage->ImgWidth(), available - 24 - ellipsis + 12);
    EXPECT_TRUE(widgets_test::SameRect(box, {3, 4, available, frameHeight - 1}));

    // Not even "..." fits: nothing at all, and the visible width of the last drawing stays.
    label.m_nActualWidth = 24 + ellipsis + 4;
    EXPECT_EQ(DrawnBox(surface, label).width, 0);
    EXPECT_EQ(label.m_nVisibleWidth, available);

    // Without frame only the name; hidden, nothing.
    V2ORComputerName plain(&data, L"HOST", 0, 0, 0, 0, 114, nullptr, nullptr, false);
    plain.m_nActualWidth = 200;
    plain.m_nActualHeight = frameHeight;
    box = DrawnBox(surface, plain);
    EXPECT_GE(box.x, 12);
    EXPECT_LE(box.x + box.width, 12 + plain.m_nTextWidth + 2);
    // Cut, the "..." follows the part of the name that fits, ending inside the frame's
    // place.
    plain.UpdateText(name);
    plain.m_nActualWidth = 150;
    box = DrawnBox(surface, plain);
    const int cutBox = 149 - 24 - ellipsis + 12;
    std::wstring fits = name;
    while (TextSize(fits.c_str()).width > cutBox)
        fits.pop_back();
    const int dotsEnd = 12 + TextSize(fits.c_str()).width + ellipsis;
    EXPECT_GE(box.x + box.width, dotsEnd - 2);
    EXPECT_LE(box.x + box.width, std::min(dotsEnd + 1, 149));
    plain.m_bHidden = true;
    EXPECT_EQ(DrawnBox(surface, plain).width, 0);
    plain.m_bHidden = false;
    plain.UpdateText(L"ANOTHER HOST");
    EXPECT_EQ(plain.m_nTextWidth, TextSize(L"ANOTHER HOST").width);
}

TEST(ProgressItem, SizesToItsTextAndIconAndDrawsTheTextAt25)
{
    V2ORInstanceGlobalData data;
    const V2ORImage pending(&data, 246, false, 0, 0);
    const V2OR::Size text = TextSize(L"Connecting");
    V2ORProgressItem sized(&data, L"Connecting", 0, 0, 0, 88, 4, 0, 3, 0, nullptr);
    EXPECT_EQ(sized.m_nWidth, 4 + text.width + pending.GetWidth() + 5);
    EXPECT_EQ(sized.m_nHeight, 3 + std::max(text.height, pending.GetHeight()));
    EXPECT_EQ(V2ORProgressItem::CalcRequiredSize(&data, L"Connecting"),
              (V2OR::Size{text.width + pending.GetWidth() + 5, text.height}));
    V2ORProgressItem tall(&data, L"Connecting", 0, 40, 0, 88, 4, 0, 3, 0, nullptr);
    EXPECT_EQ(tall.m_nWidth, sized.m_nWidth);
    EXPECT_EQ(tall.m_nHeight, 40);

    DrawingSurface surface(300, 40);
    for (int state : {0, 1, 2, 3, 7}) {
        V2ORProgressItem item(&data, L"Connecting", 200, 20, state, 88, 4, 0, 3, 0, nullptr);
        item.m_nActualWidth = 200;
        item.m_nActualHeight = 20;
        const GdkRectangle box = DrawnBox(surface, item);
        // The icon lies inside the paddings, the text at +25 all the same.
        const bool icon = state >= 1 && state <= 3;
        EXPECT_GE(box.x, 4) << "state " << state;
        EXPECT_EQ(box.x < 4 + 25, icon) << "state " << state;
        EXPECT_EQ(item.GetState(), state);
    }
}

TEST(Group, IsAtLeastItsBoldTitleAnd20WideAndDrawsItsVeilUnderThePointer)
{
    V2ORInstanceGlobalData data;
    widgets_test::Journal journal;
    const wchar_t* const title = L"Display quality";
    const int titleWidth = TextSize(title, &gG2BoldFont).width;
    V2ORGroup group(&data, V2ORLayoutElement::LeftToRight, title, 0, 90, 2, 3, 4, 0, 600);
    group.AddElement(new widgets_test::TestElement(journal, "small", V2ORLayoutElement::Leaf, 10, 20));
    group.ResizeToContent();
    EXPECT_EQ(group.m_nWidth, titleWidth + 20);
    group.AddElement(new widgets_test::TestElement(journal, "wide", V2ORLayoutElement::Leaf, titleWidth + 40, 20));
    group.ResizeToContent();
    EXPECT_EQ(group.m_nWidth, 2 + 10 + titleWidth + 40 + 3);

    group.m_nActualWidth = group.m_nWidth;
    group.m_nActualHeight = 90;
    DrawingSurface surface(group.m_nWidth + 10, 100);
    surface.fill(0x000000);
    group.DrawSelfBackground(surface.device(), {0, 0, group.m_nWidth - 1, 89});
    const auto plain = surface.read();
    // The light title lies below the content: 65 px under the top padding.
    EXPECT_EQ(plain->inkBox(0x000000).y, 0);  // the frame
    const GdkRectangle titleArea = {2, 4 + 65, group.m_nWidth - 5, 90 - 4 - 65};
    EXPECT_GT(plain->countOther(titleArea, 0x000000), 0);
    ASSERT_NE(group.m_pTitleImage, nullptr);
    EXPECT_EQ(group.m_pTitleImage->ImgWidth(), group.m_nWidth - 5);
    group.SetWidth(200);
    EXPECT_EQ(group.m_pTitleImage, nullptr);
    EXPECT_EQ(group.m_nWidth, 200);

    surface.fill(0x000000);
    group.DrawSelfForeground(surface.device(), {0, 0, group.m_nWidth - 1, 89});
    EXPECT_EQ(surface.read()->inkBox(0x000000).width, 0);
    group.m_bMouseOver = true;
    group.DrawSelfForeground(surface.device(), {0, 0, group.m_nWidth - 1, 89});
    EXPECT_TRUE(widgets_test::SameRect(surface.read()->inkBox(0x000000), {0, 0, group.m_nActualWidth, 90}));
}

class WrappingTest : public testing::Test {
protected:
    WrappingTest()
    {
        m_container = new V2ORWrappingVerticalContainer(&m_data, 50, 100, 0, 0, 0, 0, 70, nullptr);
        m_row.m_nActualWidth = 400;
        m_row.m_nActualHeight = 100;
        m_row.AddElement(m_container);
    }

    widgets_test::TestElement* element(const std::string& name, int height, unsigned id = 0)
    {
        auto* added = new widgets_test::TestElement(m_journal, name, V2ORLayoutElement::Leaf, 30, height, 0, 0, 0, 0,
                                                    id);
        m_container->AddElement(added);
        return added;
    }
    // The names in each column.
    std::vector<std::vector<std::string>> columns() const
    {
        std::vector<std::vector<std::string>> names;
        for (V2ORLayoutElement* column : m_container->m_children) {
            names.emplace_back();
            for (V2ORLayoutElement* child : column->m_children)
                names.back().push_back(static_cast<widgets_test::TestElement*>(child)->name());
        }
        return names;
    }

    V2ORInstanceGlobalData m_data;
    widgets_test::Journal m_journal;
    widgets_test::TestElement m_row{m_journal, "row", V2ORLayoutElement::LeftToRight, 400, 100};
    V2ORWrappingVerticalContainer* m_container;
};

TEST_F(WrappingTest, StartsAColumnWhenTheNextElementWouldPassTheHeightAndSkipsGhosts)
{
    EXPECT_EQ(m_container->m_nWidth, 50);
    element("a", 40, 5);
    element("ghost", 90)->SetGhostElement(true);
    element("b", 40);
    element("c", 40, 6);
    EXPECT_TRUE(m_container->m_children.empty());  // nothing placed before UpdateColums
    m_container->UpdateColums();
    using Columns = std::vector<std::vector<std::string>>;
    EXPECT_EQ(columns(), (Columns{{"a", "b"}, {"c"}}));
    EXPECT_EQ(m_container->m_nWidth, 100);
    EXPECT_EQ(m_container->GetElementControlByID(6)->m_nHeight, 40);
    EXPECT_EQ(m_container->GetElementControlByID(9), nullptr);

    // Laid out again: the same columns, the elements not lost on the way.
    m_container->ResizeToContent();
    EXPECT_EQ(columns(), (Columns{{"a", "b"}, {"c"}}));
    EXPECT_EQ(m_container->m_nWidth, 30 + 30);  // the columns as wide as their elements
}

TEST_F(WrappingTest, AFirstElementTallerThanTheContainerLeavesTheFirstColumnEmpty)
{
    element("tall", 120);
    element("next", 30);
    m_container->UpdateColums();
    using Columns = std::vector<std::vector<std::string>>;
    EXPECT_EQ(columns(), (Columns{{}, {"tall"}, {"next"}}));
    EXPECT_EQ(m_container->m_nWidth, 150);
    m_container->DeleteElements();  // the columns go, the elements stay its own
    EXPECT_TRUE(m_container->m_children.empty());
    EXPECT_EQ(m_container->m_elements.size(), 2u);
}

}  // namespace
