// The control base (events of its mouse handlers, its own copy of the style sheet), the
// simple container's background and the window's scroll buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "test_images.h"
#include "test_windows.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_control.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_scroll_button.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_style.h"

namespace {

using widgets_test::RecordingTarget;
using Lines = std::vector<std::string>;

// A 20 by 20 leaf with id 42 whose drawing does nothing, so only the base class's event reporting
// and style copy are tested.
class TestControl : public V2ORControl {
public:
    TestControl(V2ORInstanceGlobalData* data, IG2UIControlCommandTarget* target)
        : V2ORControl(data, Leaf, 20, 20, 0, 0, 0, 0, 42, target, nullptr, new V2ORLayoutElementPrivate())
    {
    }
    void DrawSelfBackground(V2ORDevice*, V2OR::Rect) override {}
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
};

TEST(Control, MouseHandlersReportTheirEventsAndNeverAskForARedraw)
{
    V2ORInstanceGlobalData data;
    RecordingTarget target;
    // The silent control has no target: its handlers must still run and return false with nobody
    // to report to.
    TestControl control(&data, &target), silent(&data, nullptr);
    EXPECT_TRUE(control.m_bToolTipEnabled);
    EXPECT_EQ(control.m_pToolTip, nullptr);
    struct Case {
        const char* what;
        std::function<bool(V2ORControl&)> call;
        unsigned event;
    };
    // Each case pairs a handler with the event number its target should receive; the leave code 13
    // shows up again in the scroll button test.
    const Case cases[] = {
        {"move", [](V2ORControl& c) { return c.OnMouseMove(1, 2, 3); }, 16},
        {"enter", [](V2ORControl& c) { return c.OnMouseEnter(); }, 12},
        {"leave", [](V2ORControl& c) { return c.OnMouseLeave(); }, 13},
        {"left down", [](V2ORControl& c) { return c.OnLButtonDown(1, 2, 3); }, 18},
        {"left up", [](V2ORControl& c) { return c.OnLButtonUp(1, 2, 3); }, 19},
        {"double", [](V2ORControl& c) { return c.OnLButtonDblClick(1, 2, 3); }, 22},
        {"middle down", [](V2ORControl& c) { return c.OnMButtonDown(4, 2, 3); }, 20},
        {"middle up", [](V2ORControl& c) { return c.OnMButtonUp(4, 2, 3); }, 21},
        {"hover", [](V2ORControl& c) { return c.OnMouseHover(0, 2, 3); }, 14},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.call(control)) << c.what;
        // A report reads as id, event and two parameters; the coordinates passed here do not show
        // up, so the move to 2,3 gives 42 16 0 0.
        EXPECT_EQ(target.take(), Lines{"42 " + std::to_string(c.event) + " 0 0"}) << c.what;
        // False comes back whether or not a target exists, which the test's name reads as asking
        // for no redraw.
        EXPECT_FALSE(c.call(silent)) << c.what;
    }
}

TEST(Control, KeepsTheStyleSheetOfItsBuildTime)
{
    V2ORInstanceGlobalData data;
    // Each TestControl copies this sheet when it is built, so writes reach only controls built
    // after them.
    V2ORStyleSheet* sheet = data.GetGlobalStyleSheet();
    TestControl before(&data, nullptr);
    sheet->m_pFont = &gG2BoldFont13;
    sheet->m_nTextColor = 0xFF102030;
    sheet->m_bDrawBackground = false;
    sheet->m_eTextFlags = V2OR::TextHCenter;
    // Built after the first round of changes, so its copy holds them; the second round below comes
    // too late for it.
    TestControl after(&data, nullptr);
    sheet->m_pFont = &gG2Font26;
    sheet->m_nTextColor = 0xFFFFFFFF;
    EXPECT_EQ(before.m_pStyleSheet->m_pFont, &gG2Font);
    EXPECT_EQ(before.m_pStyleSheet->m_nTextColor, 0xFF505050u);
    EXPECT_TRUE(before.m_pStyleSheet->m_bDrawBackground);
    EXPECT_EQ(after.m_pStyleSheet->m_pFont, &gG2BoldFont13);
    EXPECT_EQ(after.m_pStyleSheet->m_nTextColor, 0xFF102030u);
    EXPECT_FALSE(after.m_pStyleSheet->m_bDrawBackground);
    EXPECT_EQ(after.m_pStyleSheet->m_eTextFlags, V2OR::TextHCenter);
    // Its own copy, separate from the context's sheet, which is why the later writes did not reach
    // it.
    EXPECT_NE(after.m_pStyleSheet, sheet);
}

TEST(SimpleContainer, DrawsItsBackgroundInsideThePaddingsAtItsSize)
{
    widgets_test::TestImages images;
    V2ORInstanceGlobalData data;
    widgets_test::DrawingSurface surface(100, 60);
    surface.fill(0xFFFFFF);
    // The 5 and the 7 are the paddings that the check below finds as the offset of the background.
    V2ORSimpleContainer container(&data, V2ORLayoutElement::TopToBottom, 40, 30, 5, 0, 7, 0, 0);
    // No layout pass runs, so the actual size is set by hand, and drawing uses it.
    container.m_nActualWidth = 40;
    container.m_nActualHeight = 30;
    container.DrawContainer(surface.device(), {10, 10, 49, 39});  // no background: nothing
    EXPECT_EQ(surface.read()->inkBox().width, 0);
    container.m_pBackgroundImage = new V2ORImage(&data, images.add(8, 8, 0xFF0000FF), false, 0, 0);
    container.DrawContainer(surface.device(), {10, 10, 49, 39});
    const GdkRectangle ink = surface.read()->inkBox();
    // Drawn into the box from (10,10), the left padding 5 and top padding 7 move the ink to
    // (15,17), and the 8 by 8 image covers the container's full 40 by 30.
    EXPECT_TRUE(widgets_test::SameRect(ink, GdkRectangle{15, 17, 40, 30}));
}

TEST(ScrollButton, ReportsItsFixedIdToItsTargetOnly)
{
    V2ORInstanceGlobalData data;
    RecordingTarget target;
    V2ORScrollButton left(&data, V2ORScrollButton::ScrollLeft, 50, 50, 0, 0, 0, 0);
    V2ORScrollButton right(&data, V2ORScrollButton::ScrollRight, 50, 50, 0, 0, 0, 0);
    // The element id stays 0; the target hears a fixed id per direction instead, 3 for left and 4
    // for right in the expected lines.
    EXPECT_EQ(left.m_nID, 0u);
    EXPECT_GT(left.m_pArrowImage->GetWidth(), 0);
    EXPECT_GT(right.m_pArrowImage->GetWidth(), 0);
    // Each button runs the same sequence, first without a target and then with one.
    for (V2ORScrollButton* button : {&left, &right}) {
        // Without a target: nothing is reported, the press still counts.
        EXPECT_TRUE(button->OnLButtonDown(1, 0, 0));
        EXPECT_TRUE(button->m_bPressed);
        EXPECT_TRUE(button->OnMouseLeave());
        EXPECT_FALSE(button->m_bPressed);
        button->SetMessageTarget(&target);
        EXPECT_TRUE(button->OnLButtonDown(1, 0, 0));
        // A release after a press ends the pressed state and is reported as event 1.
        EXPECT_TRUE(button->OnLButtonUp(1, 0, 0));
        EXPECT_FALSE(button->m_bPressed);
        EXPECT_TRUE(button->OnLButtonDown(1, 0, 0));
        // Leaving while pressed also ends the press, reported as 13, the same code as the
        // control's leave.
        EXPECT_TRUE(button->OnMouseLeave());
        EXPECT_FALSE(button->m_bPressed);
    }
    // Per button the lines are press 0, release 1, press 0, leave 13; the two calls made before
    // the target was set left no lines.
    EXPECT_EQ(target.take(), (Lines{"3 0 0 0", "3 1 0 0", "3 0 0 0", "3 13 0 0", "4 0 0 0", "4 1 0 0", "4 0 0 0",
                                    "4 13 0 0"}));
}

TEST(ScrollButton, DrawsItsHighlightWhileHoveredOrPressed)
{
    V2ORInstanceGlobalData data;
    widgets_test::DrawingSurface surface(15, 50);
    V2ORScrollButton button(&data, V2ORScrollButton::ScrollLeft, 50, 50, 0, 0, 0, 0);
    button.m_nActualWidth = 15;
    button.m_nActualHeight = 50;
    // Each draw starts from a white surface, so the two snapshots differ only in what the button
    // drew.
    const auto draw = [&] {
        surface.fill(0xFFFFFF);
        button.DrawContainer(surface.device(), {0, 0, 15, 50});
        return surface.read();
    };
    const auto plain = draw();
    // The arrow alone already marks some pixels.
    EXPECT_GT(plain->countOther({0, 0, 15, 50}, 0xFFFFFF), 0);
    // Setting the flag directly avoids sending a press through a target.
    button.m_bPressed = true;
    const auto pressed = draw();
    int differing = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 15; ++x)
            differing += plain->at(x, y) != pressed->at(x, y);
    // Any changed pixel counts; the test does not fix the exact look of the highlight.
    EXPECT_GT(differing, 0);
}

}  // namespace
