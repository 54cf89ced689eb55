// The button's look: where each layout puts image, caption and drop-down arrow, the
// per-state entries and their fall-back to entry 0 (backgrounds excepted), when the
// caption is rendered again, sizing to content, and the presets' states.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drawing_surface.h"
#include "fixed_host.h"
#include "test_colours.h"
#include "test_images.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

using ButtonProperties = V2ORButton::ButtonProperties;
using widgets_test::DrawingSurface;
using widgets_test::PixelImage;
using widgets_test::SameRect;

using namespace widgets_test::colours;

std::string Describe(const GdkRectangle& box)
{
    // Formats a rectangle as x, y, width and height for failure messages.
    return std::to_string(box.x) + " " + std::to_string(box.y) + " " + std::to_string(box.width) + " " +
           std::to_string(box.height);
}

class ButtonDrawTest : public testing::Test {
protected:
    // The presets' tooltips are popups under the context's parent widget.
    ButtonDrawTest() { m_data.SetHwndParent(m_parent.get()); }

    // A record of the layout, width x height, with the red 10 x 10 image in entry 0.
    ButtonProperties* record(int layout, int width = 60, int height = 40)
    {
        auto* props = new ButtonProperties;
        // Entry 0 is the one other states fall back to, so this image serves every state unless a
        // test sets another.
        props->pImage[0] = image(m_red);
        props->nLayout = layout;
        props->nWidth = width;
        props->nHeight = height;
        return props;
    }
    V2ORImage* image(unsigned id) { return new V2ORImage(&m_data, id, false, 0, 0); }
    // The button drawn on white with its origin at (x, y).
    std::unique_ptr<PixelImage> draw(V2ORButton& button, int x = 0, int y = 0)
    {
        m_surface.fill(kWhite);
        // The corners are inclusive: a 60 x 40 button at (10, 5) gets {10, 5, 69, 44}.
        button.DrawContainer(m_surface.device(),
                             {x, y, x + button.m_nActualWidth - 1, y + button.m_nActualHeight - 1});
        return m_surface.read();
    }
    static void setState(V2ORButton& button, int s)
    {
        button.m_bPushed = s & V2ORButton::StatePushed;
        // Each bit of s sets one of the three state flags.
        button.m_bHighlighted = s & V2ORButton::StateHighlighted;
        button.m_bDisabled = s & V2ORButton::StateDisabled;
    }

    widgets_test::TestImages m_images;
    // Opaque solid images: the 10 x 10 red content, a 4 x 4 blue one that is stretched as a
    // background, and a 6 x 4 green arrow, each found again by its colour box.
    unsigned m_red = m_images.add(10, 10, 0xFFFF0000);
    unsigned m_blue = m_images.add(4, 4, 0xFF0000FF);
    unsigned m_arrow = m_images.add(6, 4, 0xFF00FF00);
    // m_parent is built before m_data, and the constructor body hands it to m_data once both
    // exist.
    widgets_test::UnshownFixed m_parent{800, 600};
    V2ORInstanceGlobalData m_data;
    // 120 x 80 leaves room for a 60 x 40 button drawn at (10, 5).
    DrawingSurface m_surface{120, 80};
};

TEST_F(ButtonDrawTest, EachLayoutPlacesTheImageInTheContentRectangle)
{
    // Paddings 3, 5, 2, 4 of a 60 x 40 button at (10, 5): content 52 x 34 at (13, 7).
    const struct {
        int layout;
        GdkRectangle image;
    } cases[] = {
        {0, {34, 7, 10, 10}},   // centred at the top
        {1, {13, 19, 10, 10}},  // at the left, centred vertically
        {2, {13, 7, 52, 34}},   // stretched
        {3, {34, 19, 10, 10}},  // centred
        {4, {55, 19, 10, 10}},  // at the right
        {5, {17, 19, 10, 10}},  // after the gap (no caption)
        {6, {13, 7, 52, 34}},   // stretched
        {7, {0, 0, 0, 0}},      // caption only
        {8, {0, 0, 0, 0}},
        {9, {0, 0, 0, 0}},      // unknown: nothing
    };
    // Traced: the content starts at x 10 + 3 = 13 and y 5 + 2 = 7 and is 60 - 3 - 5 = 52 by 40 - 2
    // - 4 = 34, so layout 0 centres the image across at 13 + (52 - 10) / 2 = 34, layout 1 down at
    // 7 + (34 - 10) / 2 = 19, and layout 4 puts it at 13 + 52 - 10 = 55.
    for (const auto& c : cases) {
        ButtonProperties* props = record(c.layout);
        props->nPaddingLeft = 3;
        props->nPaddingRight = 5;
        props->nPaddingTop = 2;
        props->nPaddingBottom = 4;
        // The gap of 4 moves layout 5's image to x 17 even without a caption.
        props->nGap = 4;
        V2ORButton button(&m_data, props);
        const GdkRectangle drawn = draw(button, 10, 5)->colourBox(kRed);
        EXPECT_TRUE(SameRect(drawn, c.image)) << "layout " << c.layout << ": " << Describe(drawn);
    }
}

TEST_F(ButtonDrawTest, EntryZeroServesEveryStateButBackgroundsNeedTheirOwn)
{
    ButtonProperties* props = record(V2ORButton::LayoutImageLeft);
    props->pText[0] = new std::wstring(L"Ab");
    props->pTextFlags[0] = new V2OR::TextFlags(V2OR::TextLeft);
    props->nGap = 3;
    // Only entry 2 has a background, and only the highlighted state draws it.
    props->pBackground[2] = image(m_blue);
    V2ORButton button(&m_data, props);
    const auto plain = draw(button);
    // Columns from x 13, after the 10 pixel image and the gap of 3, must hold caption ink, or the
    // comparisons below would prove nothing.
    ASSERT_GT(plain->countOther({13, 0, 47, 40}, kWhite), 0);  // the caption
    // Every state but exactly StateHighlighted must match state 0 pixel for pixel: entry 0
    // supplies their image and caption, and background 2 reaches no other state.
    for (int s = 1; s < V2ORButton::kStates; ++s) {
        setState(button, s);
        const auto drawn = draw(button);
        if (s == V2ORButton::StateHighlighted) {
            EXPECT_TRUE(SameRect(drawn->colourBox(kBlue), {0, 0, 60, 40})) << Describe(drawn->colourBox(kBlue));
            continue;
        }
        int differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                differing += drawn->at(x, y) != plain->at(x, y);
        EXPECT_EQ(differing, 0) << "state " << s;
    }

    // Without the style's background flag no background is drawn.
    button.m_pStyleSheet->m_bDrawBackground = false;
    setState(button, V2ORButton::StateHighlighted);
    EXPECT_EQ(draw(button)->colourBox(kBlue).width, 0);
}

TEST_F(ButtonDrawTest, BackgroundRectangleAndContentOffsetFollowTheState)
{
    ButtonProperties* props = record(V2ORButton::LayoutImageCentred);
    props->pBackground[2] = image(m_blue);
    // V2OR::Rect holds corners, so {0, 17, 60, 18} is a 60 x 1 line at y 17.
    props->pBackgroundRect[0] = new V2OR::Rect{0, 17, 60, 18};  // a line under the content
    props->pContentOffset[1] = new V2OR::Point{1, 1};
    V2ORButton button(&m_data, props);
    // Centred in 60 x 40, the 10 x 10 image sits at (25, 15).
    EXPECT_TRUE(SameRect(draw(button)->colourBox(kRed), {25, 15, 10, 10}));
    setState(button, V2ORButton::StateHighlighted);
    // The highlighted state has no rectangle of its own and uses entry 0's: drawn at (4, 3) the
    // line lands at y 3 + 17 = 20.
    EXPECT_TRUE(SameRect(draw(button, 4, 3)->colourBox(kBlue), {4, 20, 60, 1}));
    setState(button, V2ORButton::StatePushed);
    // The pushed state takes entry 1's offset of (1, 1), moving the image to (26, 16).
    EXPECT_TRUE(SameRect(draw(button)->colourBox(kRed), {26, 16, 10, 10}));
}

TEST_F(ButtonDrawTest, DropDownArrowGoesWhereTheLayoutPutsIt)
{
    // In the 60 x 40 button the 6 x 4 arrow sits at y (40 - 4) / 2 = 18 beside the content, and at
    // x (60 - 6) / 2 = 27 below it: y 10 + 4 = 14 under the image and the gap, or y 4 without the
    // image.
    const struct {
        const char* what;
        int layout;
        bool image;
        int x, y;  // nDropDownX, nDropDownY
        bool disabled;
        GdkRectangle arrow;
    } cases[] = {
        {"layout 7: at the right", 7, false, 0, 0, false, {52, 18, 6, 4}},
        {"layout 1: after the image and the gap", 1, true, 0, 0, false, {16, 18, 6, 4}},
        {"layout 1 without image", 1, false, 0, 0, false, {6, 18, 6, 4}},
        {"layout 0: below the image and the gap", 0, true, 0, 0, false, {27, 14, 6, 4}},
        {"layout 0 without image", 0, false, 0, 0, false, {27, 4, 6, 4}},
        {"layout 3: at the corner", 3, true, 0, 0, false, {0, 0, 6, 4}},
        {"placed by the record", 7, false, 5, 6, false, {5, 6, 6, 4}},
        {"disabled", 7, false, 0, 0, true, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ButtonProperties* props = record(c.layout);
        if (!c.image) {
            // The image is deleted and cleared before the button is built, so the layout sees no
            // image at all.
            delete props->pImage[0];
            props->pImage[0] = nullptr;
        }
        props->bDropDown = true;
        props->pDropDownImage[0] = image(m_arrow);
        props->nGap = 4;
        // Non-zero nDropDownX and nDropDownY put the arrow at those coordinates instead of the
        // layout's spot.
        props->nDropDownX = c.x;
        props->nDropDownY = c.y;
        V2ORButton button(&m_data, props);
        // Set after construction: disabled, the button draws no green arrow.
        button.m_bDisabled = c.disabled;
        const GdkRectangle drawn = draw(button)->colourBox(kGreen);
        EXPECT_TRUE(SameRect(drawn, c.arrow)) << c.what << ": " << Describe(drawn);
    }
    // Without bDropDown the arrow stays away.
    ButtonProperties* props = record(7);
    props->pDropDownImage[0] = image(m_arrow);
    V2ORButton button(&m_data, props);
    EXPECT_EQ(draw(button)->colourBox(kGreen).width, 0);
}

TEST_F(ButtonDrawTest, CaptionIsRenderedAgainOnlyWhenItsEntryChanges)
{
    ButtonProperties* props = record(V2ORButton::LayoutTextOnly, 100, 30);
    auto* caption = new std::wstring(L"Hello");
    // One string object fills every entry, so a change of state alone never changes the caption
    // entry.
    for (std::wstring*& entry : props->pText)
        entry = caption;
    props->pTextColor[1] = new V2ORColor(0xFFFF0000);
    V2ORButton button(&m_data, props);
    EXPECT_GT(draw(button)->colourBox(kStyleText).width, 0);
    // The same entry in the pushed state: the colour alone does not render again.
    button.m_bPushed = true;
    auto drawn = draw(button);
    EXPECT_GT(drawn->colourBox(kStyleText).width, 0);
    // No red means the caption rendered before is reused in its old colour.
    EXPECT_EQ(drawn->colourBox(kRed).width, 0);
    // A new size does.
    button.ParentContainerChanged();
    drawn = draw(button);
    EXPECT_GT(drawn->colourBox(kRed).width, 0);
    EXPECT_EQ(drawn->colourBox(kStyleText).width, 0);
    // So does an entry of its own.
    button.m_bPushed = false;
    draw(button);
    // Entry 1 gets its own string while unpushed, so the next pushed draw sees a different entry
    // and renders in red.
    props->pText[1] = new std::wstring(L"Pushed");
    button.m_bPushed = true;
    EXPECT_GT(draw(button)->colourBox(kRed).width, 0);
    button.UpdateDefaultText(L"Hi");  // entry 0 and the six entries that share it
    button.m_bPushed = false;
    EXPECT_EQ(button.GetText(), L"Hi");
    // Entry 7 still shared entry 0's string, so it follows.
    EXPECT_EQ(*props->pText[7], L"Hi");
}

TEST_F(ButtonDrawTest, SizingToContentChangesOnlyTheWidthByLayout)
{
    const std::wstring text = L"A caption";
    const V2OR::Size caption = V2ORTextImage::CalcRequiredSize(text.c_str(), &gG2Font, V2OR::TextSingleLine);
    // Over 20 wide, growing to the caption differs from every record width of 10.
    ASSERT_GT(caption.width, 20);
    const struct {
        const char* what;
        int layout, width;
        bool withText, dropDown;
        int expected;
    } cases[] = {
        {"0 grows to the caption", 0, 10, true, false, 3 + 4 + caption.width + 2},
        {"0 takes at least the record's width", 0, 300, true, false, 3 + 4 + 300 + 2},
        {"1: image, gap, caption", 1, 10, true, false, 3 + 4 + 10 + 5 + caption.width},
        {"1 with a drop-down", 1, 10, true, true, 3 + 4 + 10 + 5 + caption.width + 6 + 10},
        {"1 without caption", 1, 200, false, false, 3 + 4 + 10 + 5},
        {"7 counts the image too", 7, 10, true, false, 3 + 4 + 10 + 5 + caption.width},
        {"8: at least the record's width", 8, 400, true, false, 3 + 4 + 10 + 5 + 400},
        {"6: extra, gap, caption", 6, 10, true, false, 20 + 5 + caption.width},
        {"2 keeps its width", 2, 10, true, false, 10},
        {"3 keeps its width", 3, 10, true, false, 10},
        {"4 keeps its width", 4, 10, true, false, 10},
        {"5 keeps its width", 5, 10, true, false, 10},
    };
    // With paddings 3 and 4, gap 5, the 10 pixel image and extra width 20: layout 0 takes the
    // larger of caption and record width plus both paddings and 2; layouts 1 and 7 add image, gap
    // and caption, layout 8 the record's width instead; a drop-down adds the 6 pixel arrow and 10;
    // layout 6 is extra width, gap and caption; layouts 2 to 5 keep the record's width.
    for (const auto& c : cases) {
        ButtonProperties* props = record(c.layout, c.width, 30);
        if (c.withText)
            props->pText[0] = new std::wstring(text);
        // The flags are set even without a caption, so the text-less case differs only in pText.
        props->pTextFlags[0] = new V2OR::TextFlags(V2OR::TextSingleLine);
        props->nPaddingLeft = 3;
        props->nPaddingRight = 4;
        props->nGap = 5;
        props->nExtraWidth = 20;
        props->bDropDown = c.dropDown;
        props->pDropDownImage[0] = image(m_arrow);
        props->bResizeToContent = true;
        V2ORButton button(&m_data, props);
        EXPECT_EQ(button.m_nWidth, c.expected) << c.what;
        EXPECT_EQ(button.m_nActualWidth, c.expected) << c.what;
        EXPECT_EQ(button.m_nHeight, 30) << c.what;
        // Wider already: layout 0 and layouts 2-5 keep it.
        button.m_nWidth = 500;
        // On a button already 500 wide, layout 0 and layouts 2 to 5 keep 500; the others are not
        // checked.
        button.ResizeToContent();
        if (c.layout == 0 || (c.layout >= 2 && c.layout <= 5)) {
            EXPECT_EQ(button.m_nWidth, 500) << c.what;
        }
    }
}

TEST_F(ButtonDrawTest, CheckboxPresetShowsTheClearBoxWhenDisabledAndHighlighted)
{
    V2ORButton button(&m_data);
    button.AddButtonProperties(button.CreateCheckboxButtonProperties(L"Option", 5, false, nullptr, nullptr));
    EXPECT_TRUE(button.IsToggle());
    EXPECT_FALSE(button.m_bPushed);  // AddButtonProperties leaves the state
    const V2OR::Size label = V2ORTextImage::CalcRequiredSize(L"Option", &gG2Font, static_cast<V2OR::TextFlags>(161));
    // Left padding 5, then 2, the 13 pixel box, 2 and the label's width under the preset's flags.
    EXPECT_EQ(button.m_nWidth, 5 + 2 + 13 + 2 + label.width);
    const GdkRectangle box = {5, 3, 13, 13};  // at the left padding, centred in 20
    // Collects the 13 x 13 box's pixels in row order for the given state flags.
    const auto boxPixels = [&](int s) {
        setState(button, s);
        auto drawn = draw(button);
        std::vector<uint32_t> pixels;
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x)
                pixels.push_back(drawn->at(x, y));
        return pixels;
    };
    const auto clear = boxPixels(0);
    EXPECT_EQ(boxPixels(6), clear);  // entry 6 is empty: entry 0's box
    EXPECT_NE(boxPixels(1), clear);  // ticked
    EXPECT_NE(boxPixels(4), clear);  // greyed
    EXPECT_NE(boxPixels(5), boxPixels(1));

    // The caption: the style's colour, grey when disabled.
    setState(button, 0);
    EXPECT_GT(draw(button)->colourBox(kStyleText).width, 0);
    setState(button, V2ORButton::StateDisabled);
    const auto disabled = draw(button);
    EXPECT_GT(disabled->colourBox(kGreyText).width, 0);
    EXPECT_EQ(disabled->colourBox(kStyleText).width, 0);

    // A null caption with the ticked flag gives a button that starts pushed with empty text.
    ButtonProperties* ticked = button.CreateCheckboxButtonProperties(nullptr, 6, true, nullptr, nullptr);
    V2ORButton made(&m_data, ticked);
    EXPECT_TRUE(made.m_bPushed);
    EXPECT_EQ(made.GetText(), L"");
}

TEST_F(ButtonDrawTest, RibbonAndQuickLinkPresets)
{
    V2ORButton maker(&m_data);
    V2ORButton ribbon(&m_data, maker.CreateRibbonButtonProperties(m_red, L"Zoom", 40, true));
    EXPECT_EQ(ribbon.m_nWidth, 50);
    EXPECT_EQ(ribbon.m_nHeight, 50);
    EXPECT_TRUE(ribbon.IsToggle());
    EXPECT_EQ(ribbon.GetText(), L"Zoom");
    // The image centred at the top; pushed, the content moves one pixel right and down;
    // disabled, the image is grey.
    EXPECT_TRUE(SameRect(draw(ribbon)->colourBox(kRed), {20, 0, 10, 10}));
    // At the top the image is centred across 50 at x (50 - 10) / 2 = 20; pushed and highlighted it
    // moves to (21, 1), and disabled leaves no pure red pixel.
    setState(ribbon, V2ORButton::StatePushed | V2ORButton::StateHighlighted);
    EXPECT_TRUE(SameRect(draw(ribbon)->colourBox(kRed), {21, 1, 10, 10}));
    setState(ribbon, V2ORButton::StateDisabled);
    EXPECT_EQ(draw(ribbon)->colourBox(kRed).width, 0);

    constexpr unsigned kIcon = 228;  // 32 x 32
    V2ORButton link(&m_data, maker.CreateQuickLinksButtonProperties(kIcon, L"Zoom", 41, false, L"T", L"t"));
    // The quick link takes the icon's 32 x 32 size, stretches it, has no tooltip while pushed,
    // shares one zero offset between entries 1 and 3, and has a line at y 17 as its background
    // rectangle.
    EXPECT_EQ(link.m_nWidth, 32);
    EXPECT_EQ(link.m_nHeight, 32);
    EXPECT_EQ(link.m_pProperties->nLayout, V2ORButton::LayoutImageStretched);
    EXPECT_TRUE(link.m_pProperties->bNoTooltipWhenPushed);
    EXPECT_EQ(*link.m_pProperties->pContentOffset[1], (V2OR::Point{0, 0}));
    EXPECT_EQ(link.m_pProperties->pContentOffset[3], link.m_pProperties->pContentOffset[1]);
    EXPECT_EQ(*link.m_pProperties->pBackgroundRect[0], (V2OR::Rect{0, 17, 32, 18}));
}

}  // namespace
