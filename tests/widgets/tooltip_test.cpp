// Tooltip windows and the control's hooks: their content by title and text, the frame
// only while shown, opening below the pointer on hover (not while disabled), closing
// before the control reports that the pointer left, and the control deleting them. The
// windows have recording halves over a GtkFixed that is never shown; the screen is the
// suite's X server.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "drawing_surface.h"
#include "fixed_host.h"
#include "support/gui_loop.h"
#include "test_windows.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_control.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"
#include "widgets/v2or_tooltip_window.h"
#include "window_test_support.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingPopupHalf;
using widgets_test::RecordingTarget;
using Lines = std::vector<std::string>;

// How every builder places a tooltip: type 2, anchored right, the rest 0.
V2ORLayoutWindow::PlacementProperties TipPlacement()
{
    return V2ORLayoutWindow::PlacementProperties({2, 0, 0, 0, 0, 0, 0, 0, 1});
}

class TestControl : public V2ORControl {
public:
    TestControl(V2ORInstanceGlobalData* data, IG2UIControlCommandTarget* target, V2ORToolTipWindow* tip)
        : V2ORControl(data, Leaf, 40, 20, 0, 0, 0, 0, 42, target, tip, new V2ORLayoutElementPrivate())
    {
    }
    void DrawSelfBackground(V2ORDevice*, V2OR::Rect) override {}
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
};

// A context whose parent widget is a GtkFixed allocated at (0, 0, 800, 600) and never
// shown.
class ToolTipTest : public testing::Test {
protected:
    ToolTipTest() { m_data->SetHwndParent(m_parent.get()); }
    ~ToolTipTest() override { delete m_data; }

    V2ORToolTipWindow* tip(const wchar_t* title, const wchar_t* text, bool* destroyed = nullptr, bool shown = true)
    {
        m_half = new RecordingPopupHalf(m_journal, "tip", destroyed);
        return new V2ORToolTipWindow(m_data, title, text, nullptr, TipPlacement(), shown, 0, m_half);
    }
    // The children of the tooltip's column, in order.
    static std::vector<V2ORLayoutElement*> Children(V2ORToolTipWindow* tip)
    {
        return {tip->m_children.begin(), tip->m_children.end()};
    }

    Journal m_journal;
    RecordingTarget m_target;
    widgets_test::UnshownFixed m_parent{800, 600};
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;
    RecordingPopupHalf* m_half = nullptr;
};

TEST_F(ToolTipTest, TitleAloneHasPaddingsOfTwoAndTheRegularFont)
{
    V2ORToolTipWindow* window = tip(L"Zoom", nullptr);
    EXPECT_EQ(window->m_nPaddingLeft, 2);
    EXPECT_EQ(window->m_nPaddingRight, 2);
    EXPECT_EQ(window->m_nPaddingTop, 2);
    EXPECT_EQ(window->m_nPaddingBottom, 2);
    const auto children = Children(window);
    ASSERT_EQ(children.size(), 1u);
    auto* title = dynamic_cast<V2ORStaticText*>(children[0]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->m_pStyleSheet->m_pFont, &gG2Font);
    const V2OR::Size size = V2ORTextImage::CalcRequiredSize(L"Zoom", &gG2Font, V2OR::TextFlags{});
    EXPECT_EQ(title->m_nWidth, size.width);
    // The content (the placement's size) is the title and the paddings around it.
    EXPECT_EQ(window->m_placement[V2ORLayoutWindow::PlacementWidth], size.width + 4);
    EXPECT_EQ(window->m_placement[V2ORLayoutWindow::PlacementHeight], size.height + 4);
    EXPECT_EQ(m_data->GetGlobalStyleSheet()->m_pFont, &gG2Font);
}

TEST_F(ToolTipTest, TitleAndTextMakeA300WideWindowWithABoldTitleWrappedAt280)
{
    const wchar_t* title = L"Send Ctrl-Alt-Del to the remote computer, and more words to wrap";
    const wchar_t* text = L"The remote computer gets the key combination as if it had been typed on its own keyboard.";
    V2ORToolTipWindow* window = tip(title, text);
    EXPECT_EQ(window->m_nPaddingLeft, 5);
    EXPECT_EQ(window->m_nWidth, 300);
    EXPECT_EQ(window->m_placement[V2ORLayoutWindow::PlacementWidth], 300);
    const auto children = Children(window);
    ASSERT_EQ(children.size(), 3u);
    auto* titleText = dynamic_cast<V2ORStaticText*>(children[0]);
    ASSERT_NE(titleText, nullptr);
    EXPECT_EQ(titleText->m_pStyleSheet->m_pFont, &gG2BoldFont);
    EXPECT_EQ(titleText->m_nWidth, 280);
    EXPECT_EQ(titleText->m_nHeight, V2ORTextImage::CalcRequiredHeight(title, &gG2BoldFont, V2OR::TextFlags{}, 280));
    EXPECT_GT(titleText->m_nHeight, V2ORTextImage::CalcRequiredSize(title, &gG2BoldFont, V2OR::TextFlags{}).height);
    EXPECT_NE(dynamic_cast<V2ORSpacer*>(children[1]), nullptr);
    EXPECT_EQ(children[1]->m_nHeight, 15);
    auto* body = dynamic_cast<V2ORStaticText*>(children[2]);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_pStyleSheet->m_pFont, &gG2Font);
    EXPECT_EQ(body->m_pStyleSheet->m_eTextFlags, 97u);
    EXPECT_EQ(body->m_nWidth, 290);  // where it is drawn: inside the paddings
    // The context's style keeps the body's flags and ends with the regular font.
    EXPECT_EQ(m_data->GetGlobalStyleSheet()->m_eTextFlags, 97u);
    EXPECT_EQ(m_data->GetGlobalStyleSheet()->m_pFont, &gG2Font);
    EXPECT_EQ(window->m_nHeight, 5 + 5 + 5 + titleText->m_nHeight + 15 + body->m_nHeight);
}

TEST_F(ToolTipTest, TextAloneStartsWithTheSpacer)
{
    V2ORToolTipWindow* window = tip(nullptr, L"Only a text");
    const auto children = Children(window);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_NE(dynamic_cast<V2ORSpacer*>(children[0]), nullptr);
    EXPECT_EQ(children[0]->m_nHeight, 15);
    ASSERT_NE(dynamic_cast<V2ORStaticText*>(children[1]), nullptr);
    EXPECT_EQ(window->m_nPaddingTop, 5);
    // Empty texts are none: a title and an empty text is a title alone.
    EXPECT_EQ(Children(tip(L"Title", L"")).size(), 1u);
}

TEST_F(ToolTipTest, FrameIsDrawnOnlyWhileShown)
{
    V2ORToolTipWindow* window = tip(L"Framed", nullptr, nullptr, false);
    widgets_test::DrawingSurface surface(window->m_placement[1], window->m_placement[2]);
    const int width = surface.width(), height = surface.height();
    const auto blackInTheTopRow = [&] {
        surface.fill(0xFFFFFF);
        window->DrawSelfBackground(surface.device(), {0, 0, width, height});
        const auto pixels = surface.read();
        return width - pixels->countOther({0, 0, width, 1}, 0x000000);
    };
    EXPECT_LT(blackInTheTopRow(), width);
    EXPECT_EQ(window->m_pFrame, nullptr);
    window->Open(10, 10);
    EXPECT_TRUE(window->m_bShown);
    EXPECT_EQ(blackInTheTopRow(), width);
    const auto pixels = surface.read();
    EXPECT_EQ(pixels->at(0, height - 1), 0x000000u);
    EXPECT_EQ(pixels->at(width - 1, height / 2), 0x000000u);
    window->Close();
    EXPECT_FALSE(window->m_bShown);
    EXPECT_LT(blackInTheTopRow(), width);
}

TEST_F(ToolTipTest, HoverOpensTheTooltipBelowThePointerAndLeavingClosesItFirst)
{
    bool destroyed = false;
    V2ORToolTipWindow* window = tip(L"Tip", nullptr, &destroyed);
    m_half->screenX = 100;  // the parent widget lies at (100, 50) of the screen
    m_half->screenY = 50;
    window->SetMessageTarget(&m_target);  // to see it close
    {
        TestControl control(m_data, &m_target, window);
        control.m_nPosX = 30;
        control.m_nPosY = 40;
        EXPECT_FALSE(control.OnMouseHover(0, 5, 6));
        EXPECT_TRUE(window->IsOpen());
        // 20 px below the pointer, the left edge at the pointer: the right anchor's
        // offset is what lies right of the tooltip.
        EXPECT_EQ(window->m_placement[9], 50 + 40 + 6 + 20);
        EXPECT_EQ(window->m_placement[7], 1280 - (100 + 30 + 5 + window->m_placement[1]));
        EXPECT_EQ(m_target.take(), (Lines{"0 5 0 0", "42 14 0 0"}));

        EXPECT_FALSE(control.OnMouseLeave());
        EXPECT_FALSE(window->IsOpen());
        EXPECT_EQ(m_target.take(), (Lines{"0 4 0 0", "42 13 0 0"}));

        control.m_bToolTipEnabled = false;
        control.OnMouseHover(0, 5, 6);
        EXPECT_FALSE(window->IsOpen());
        EXPECT_EQ(m_target.take(), Lines{"42 14 0 0"});
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);  // the control deleted it
}

TEST_F(ToolTipTest, AddTooltipDeletesThePreviousOneAndRemoveTooltipAllowsNone)
{
    bool firstGone = false, secondGone = false;
    TestControl control(m_data, nullptr, nullptr);
    control.RemoveTooltip();  // none: nothing happens
    control.CloseTooltip();
    control.AddTooltip(tip(L"First", nullptr, &firstGone));
    V2ORToolTipWindow* second = tip(L"Second", nullptr, &secondGone);
    control.AddTooltip(second);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(control.m_pToolTip, second);
    control.AddTooltip(second);  // the same one again stays
    EXPECT_FALSE(secondGone);
    control.RemoveTooltip();
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(control.m_pToolTip, nullptr);
    control.OnMouseHover(0, 1, 1);  // no tooltip: only the event, to no target
}

TEST_F(ToolTipTest, AContextThatDeletesATooltipFirstLeavesItsControlWithout)
{
    // The tooltip joins the context before the window of its control, so the context
    // deletes it first; the control, deleted with its window, must not delete it again.
    V2ORToolTipWindow* first = tip(L"Early", nullptr);
    auto* window = new widgets_test::TestWindow(m_data, m_journal, "window",
                                                widgets_test::TestWindow::Placement(100, 30), 800, 600);
    auto* control = window->add(new TestControl(m_data, nullptr, first));
    EXPECT_EQ(control->m_pToolTip, first);
    delete m_data;
    m_data = nullptr;
}

TEST_F(ToolTipTest, ComputerNameOpensItsTooltipOnlyOverTheDrawnPartAndClosesItPastThat)
{
    V2ORToolTipWindow* window = tip(L"HOST.example.org", nullptr);
    window->SetMessageTarget(&m_target);
    V2ORComputerName name(m_data, L"HOST", 5, 0, 0, 0, 114, &m_target, window, true);
    name.m_nActualWidth = 300;
    name.m_nActualHeight = 30;
    widgets_test::DrawingSurface surface(300, 30);
    name.DrawContainer(surface.device(), {0, 0, 299, 29});
    const int end = 5 + name.m_nVisibleWidth;
    ASSERT_LT(end, 200);  // the name is short: most of the label is not drawn on

    EXPECT_FALSE(name.OnMouseHover(0, end, 10));
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(m_target.take(), Lines{"114 14 0 0"});
    name.OnMouseHover(0, end - 1, 10);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(m_target.take(), (Lines{"0 5 0 0", "114 14 0 0"}));
    EXPECT_FALSE(name.OnMouseMove(0, end - 1, 10));
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(m_target.take(), Lines{"114 16 0 0"});
    name.OnMouseMove(0, end, 10);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(m_target.take(), (Lines{"0 4 0 0", "114 16 0 0"}));
}

TEST(ToolTipOnScreen, OpensAtThePointUnlessThatPassesTheScreensRightEdge)
{
    widgets_test::FixedHost host(300, 200);
    int originX = 0, originY = 0;
    host.origin(originX, originY);
    const int screenWidth = gdk_screen_get_width(gdk_screen_get_default());

    auto* data = new V2ORInstanceGlobalData;
    data->SetHwndParent(host.fixed());
    V2ORToolTipWindow* window = V2ORToolTipWindow::Create(data, L"On the screen", nullptr, nullptr, TipPlacement(),
                                                          true, 0);
    GtkWidget* top = static_cast<V2ORLayoutPopupWindowPrivate*>(window->getWindowImpl())->getTopWindow();
    ASSERT_NE(top, nullptr);
    const auto openAt = [&](int x, int y) {
        window->Open(x, y);
        km_test::RunLoopUntil([&] { return gdk_window_is_viewable(top->window) && window->m_nAnimTicks == 0; });
        toolkit_test::Settle();
        GdkRectangle box = {0, 0, 0, 0};
        gdk_window_get_origin(top->window, &box.x, &box.y);
        gdk_drawable_get_size(top->window, &box.width, &box.height);
        return box;
    };
    const GdkRectangle atPoint = openAt(50, 60);
    EXPECT_EQ(atPoint.x, originX + 50);
    EXPECT_EQ(atPoint.y, originY + 60);
    EXPECT_EQ(atPoint.width, window->m_placement[V2ORLayoutWindow::PlacementWidth]);
    window->Close();
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return !gdk_window_is_viewable(top->window); }));
    const GdkRectangle nearTheEdge = openAt(screenWidth - originX - 10, 60);
    EXPECT_EQ(nearTheEdge.x + nearTheEdge.width, screenWidth);
    delete data;  // deletes the tooltip with it
}

}  // namespace
