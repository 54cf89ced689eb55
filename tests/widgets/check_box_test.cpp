// The check box: the target's veto, flipping without a target, the automatic size and
// CalcRequiredSize, the box drawn 13 x 13 whatever its image, the label laid out once,
// and the highlight while hovered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_surface.h"
#include "test_colours.h"
#include "test_images.h"
#include "test_windows.h"
#include "widgets/v2or_check_box.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

using widgets_test::DrawingSurface;
using widgets_test::RecordingTarget;
using widgets_test::SameRect;
using Lines = std::vector<std::string>;

using namespace widgets_test::colours;

// Each press sends the target event 18, then an event equal to the tick state held before the
// press, whether or not the change goes through. An answer of 1 vetoes the change and
// OnLButtonDown returns false. With no target, three presses from unticked end ticked.
TEST(CheckBox, TargetVetoesAChangeAndWithoutTargetEveryPressFlips)
{
    V2ORInstanceGlobalData data;
    RecordingTarget target;
    // Arguments: context, label, width, height, a flag, the id that opens each target line, then
    // left, right, top and bottom paddings.
    V2ORCheckBox box(&data, L"Print", 100, 20, false, 9, 0, 0, 0, 0, nullptr);
    EXPECT_FALSE(box.m_bPassive);
    EXPECT_EQ(box.m_pMessageTarget, nullptr);
    for (int press = 0; press < 3; ++press)
        EXPECT_TRUE(box.OnLButtonDown(1, 2, 3));
    EXPECT_TRUE(box.m_bTicked);

    box.SetMessageTarget(&target);
    target.answer = 1;  // refuses: the state stays and the press is not handled
    EXPECT_FALSE(box.OnLButtonDown(1, 2, 3));
    EXPECT_TRUE(box.m_bTicked);
    box.m_bTicked = false;
    EXPECT_FALSE(box.OnLButtonDown(1, 2, 3));
    EXPECT_FALSE(box.OnLButtonDown(1, 2, 3));
    EXPECT_FALSE(box.m_bTicked);
    target.answer = 0;
    EXPECT_TRUE(box.OnLButtonDown(1, 2, 3));
    EXPECT_TRUE(box.m_bTicked);
    EXPECT_TRUE(box.OnLButtonDown(1, 2, 3));
    EXPECT_FALSE(box.m_bTicked);
    // Read in pairs: the vetoed press from ticked sends 1, and the two vetoed presses from
    // unticked send 0. The accepted press from unticked sends 0 and ticks; the last, from ticked,
    // sends 1 and unticks.
    EXPECT_EQ(target.take(), (Lines{"9 18 0 0", "9 1 0 0", "9 18 0 0", "9 0 0 0", "9 18 0 0", "9 0 0 0",
                                    "9 18 0 0", "9 0 0 0", "9 18 0 0", "9 1 0 0"}));

    // A target that deletes the box while it asks.
    auto* doomed = new V2ORCheckBox(&data, L"x", 50, 20, false, 10, 0, 0, 0, 0, nullptr);
    doomed->SetMessageTarget(&target);
    // The box starts unticked, so its second message is event 0, and the target deletes the box
    // then; the press reports not handled and no further line reaches the target.
    target.then = [&](unsigned, unsigned event) {
        if (event == 0)
            delete doomed;
    };
    EXPECT_FALSE(doomed->OnLButtonDown(1, 2, 3));
    EXPECT_EQ(target.take(), (Lines{"10 18 0 0", "10 0 0 0"}));
}

TEST(CheckBox, AutomaticSizeLeavesOutTheRightAndBottomPaddings)
{
    V2ORInstanceGlobalData data;
    const struct {
        const wchar_t* text;
    } cases[] = {{L"Remember my choice"}, {L""}, {nullptr}};
    for (const auto& c : cases) {
        // A null label is measured as the empty string, and the box must match that measure.
        const std::wstring text = c.text ? c.text : L"";
        const V2OR::Size label = V2ORTextImage::CalcRequiredSize(text.c_str(), &gG2Font, V2OR::TextFlags{});
        V2ORCheckBox box(&data, c.text, 0, 0, true, 1, 4, 30, 6, 40, nullptr);
        // Left padding, the label, then 18 for the box and its spacing. For a label 60 by 11: 4 +
        // 60 + 13 + 5 = 82 wide and 6 + 13 = 19 high; the right and bottom paddings play no part.
        EXPECT_EQ(box.m_nWidth, 4 + label.width + 13 + 5);
        EXPECT_EQ(box.m_nHeight, 6 + std::max(label.height, 13));
        EXPECT_EQ(box.m_nActualWidth, box.m_nWidth);
        EXPECT_EQ(box.m_nVirtualWidth, box.m_nWidth);
        EXPECT_EQ(box.m_nVirtualHeight, box.m_nHeight);
        // CalcRequiredSize leaves out every padding and the 13-pixel floor: its height is the
        // label's own.
        EXPECT_EQ(V2ORCheckBox::CalcRequiredSize(&data, text), (V2OR::Size{label.width + 13 + 5, label.height}));
    }
    // The label in the font of the style current at construction.
    data.GetGlobalStyleSheet()->m_pFont = &gG2BoldFont18;
    const V2OR::Size bold = V2ORTextImage::CalcRequiredSize(L"Bold", &gG2BoldFont18, V2OR::TextFlags{});
    V2ORCheckBox box(&data, L"Bold", 0, 0, false, 1, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(box.m_nWidth, bold.width + 18);
    // With zero paddings the height is the bold label's alone, which is therefore at least 13.
    EXPECT_EQ(box.m_nHeight, bold.height);
    EXPECT_EQ(V2ORCheckBox::CalcRequiredSize(&data, L"Bold").width, bold.width + 18);
    // Only both sizes 0 mean automatic.
    V2ORCheckBox fixed(&data, L"Bold", 0, 25, false, 1, 0, 0, 0, 0, nullptr);
    // A zero width with a nonzero height is kept as given, not measured.
    EXPECT_EQ(fixed.m_nWidth, 0);
    EXPECT_EQ(fixed.m_nHeight, 25);
}

TEST(CheckBox, BoxIsDrawn13By13AndTheLabelFollowsTheImagesOwnWidthOnce)
{
    widgets_test::TestImages images;
    V2ORInstanceGlobalData data;
    DrawingSurface surface(200, 60);
    V2ORCheckBox box(&data, L"Label", 150, 20, false, 1, 3, 4, 5, 6, nullptr);
    // The image the constructor made is deleted before a 30 by 8 red one takes its place.
    delete box.m_pClearImage;
    box.m_pClearImage = new V2ORImage(&data, images.add(30, 8, 0xFFFF0000), false, 0, 0);
    const auto draw = [&] {
        surface.fill(kWhite);
        // The rectangle's right and bottom are inclusive, hence the minus one.
        box.DrawContainer(surface.device(), {10, 2, 10 + box.m_nActualWidth - 1, 2 + box.m_nActualHeight - 1});
        return surface.read();
    };
    const auto drawn = draw();
    // Whatever the image's size, the red box is 13 by 13 at left padding plus 2 and at the top
    // padding: x 15, y 7.
    EXPECT_TRUE(SameRect(drawn->colourBox(kRed), {10 + 3 + 2, 2 + 5, 13, 13}));
    const GdkRectangle label = drawn->colourBox(kStyleText);
    ASSERT_GT(label.width, 0);
    // The label follows the 30-wide image, not the 13-wide box: 10 + 3 + 30 + 5 = 48, within a
    // margin under 3.
    EXPECT_GE(label.x, 10 + 3 + 30 + 5);  // after the image's own width
    EXPECT_LT(label.x, 10 + 3 + 30 + 5 + 3);

    // Taller and coloured otherwise: the label stays where and as it was laid out.
    box.m_nActualHeight = 50;
    box.m_pStyleSheet->m_nTextColor = 0xFF0000FF;
    const auto again = draw();
    EXPECT_TRUE(SameRect(again->colourBox(kStyleText), label));
    EXPECT_EQ(again->colourBox(0x0000FF).width, 0);
}

TEST(CheckBox, HighlightCoversTheFullHeightBetweenThePaddingsWhileHovered)
{
    V2ORInstanceGlobalData data;
    DrawingSurface surface(200, 60);
    V2ORCheckBox box(&data, L"Label", 150, 30, false, 1, 3, 4, 5, 6, nullptr);
    const auto draw = [&] {
        surface.fill(kWhite);
        box.DrawContainer(surface.device(), {0, 0, 149, 29});
        return surface.read();
    };
    const auto plain = draw();
    box.m_bMouseOver = true;
    const auto hovered = draw();
    // Pixels differing between the plain and hovered drawings are counted, and those in the left 3
    // or right 4 padding columns are counted apart.
    int changed = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 150; ++x)
            if (plain->at(x, y) != hovered->at(x, y)) {
                ++changed;
                outside += x < 3 || x >= 150 - 4;
            }
    // More than 1000 of the 143 by 30 pixels between the side paddings must change.
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(outside, 0);
    EXPECT_NE(hovered->at(75, 0), kWhite);   // from the very top
    EXPECT_NE(hovered->at(75, 29), kWhite);  // to the bottom
    // Still hovered but without background drawing, the box leaves the same count of non-white
    // pixels as the plain drawing, so no highlight is drawn.
    box.m_pStyleSheet->m_bDrawBackground = false;
    const auto flat = draw();
    EXPECT_EQ(flat->countOther({0, 0, 150, 30}, kWhite), plain->countOther({0, 0, 150, 30}, kWhite));
}

}  // namespace
