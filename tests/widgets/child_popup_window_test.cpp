// Child and popup windows through recording halves, their ticks run by the test: the
// placement table, opening and closing, the popup's time-out, fade and slide, the
// parent's frame, the pointer stopping and restarting the time-out, a time-out started
// afresh by opening again, and the constant timer running only while there is work.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "fixed_host.h"
#include "test_windows.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_mouse_cursor.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingChildHalf;
using widgets_test::RecordingPopupHalf;
using widgets_test::RecordingTarget;
using widgets_test::TestElement;
using Placement = V2ORLayoutWindow::PlacementProperties;
using Lines = std::vector<std::string>;

// A context whose parent widget is a GtkFixed allocated at (0, 0, width, height); it is
// never shown, so it has no X window.
class WindowKindsTest : public testing::Test {
protected:
    WindowKindsTest() { m_data->SetHwndParent(m_parent.get()); }
    ~WindowKindsTest() override { delete m_data; }

    void allocate(int width, int height) { m_parent.allocate(width, height); }
    V2ORLayoutChildWindow* child(Placement placement)
    {
        return new V2ORLayoutChildWindow(m_data, placement, V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 11, false,
                                         new RecordingChildHalf(m_journal, "child"), 0);
    }
    V2ORLayoutPopupWindow* popup(Placement placement, unsigned id = 12)
    {
        auto* half = new RecordingPopupHalf(m_journal, "popup");
        m_popupHalf = half;
        return new V2ORLayoutPopupWindow(m_data, placement, V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 0,
                                         static_cast<int>(id), &m_target, true, false, half);
    }
    static void tick(V2ORLayoutWindow* window)
    {
        window->PrivTimerEvent();
        window->getWindowImpl()->processMessageQueue();
    }

    Journal m_journal;
    RecordingTarget m_target;
    widgets_test::UnshownFixed m_parent{800, 600};
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;
    RecordingPopupHalf* m_popupHalf = nullptr;
};

TEST_F(WindowKindsTest, ChildPlacementTable)
{
    struct Case {
        const char* what;
        Placement placement;
        int parentWidth, parentHeight, minWidth;
        std::string shown;  // "pos X Y W H LEFT" or "hide"
    };
    const Case cases[] = {
        {"type 0", Placement({0, 300, 100, 0, 0, 0, 0, 10, 20}), 800, 600, 1, "pos 10 20 300 100 0"},
        {"type 0 in a narrow parent", Placement({0, 300, 100, 0, 0, 5, 0, 10, 20}), 200, 600, 1,
         "pos 10 20 185 100 115"},
        {"type 1 right-anchored", Placement({1, 200, 50, 0, 3, 10, 0, 5, 1, 4, 0}), 800, 600, 1, "pos 585 7 200 50 0"},
        {"type 1 bottom-anchored", Placement({1, 200, 50, 7, 0, 0, 2, 5, 0, 3, 1}), 800, 600, 1, "pos 12 545 200 50 0"},
        {"type 1 below the minimum", Placement({1, 200, 50, 0, 0, 0, 0, 0, 0, 0, 0}), 250, 600, 300, "hide"},
        {"type 2", Placement({2, 200, 50}), 800, 600, 1, "hide"},
        {"type 3", Placement({3, 0, 40, 10, 5, 20, 0, 30, 6}), 800, 600, 1, "pos 10 11 740 40 0"},
        {"type 4, halves truncated", Placement({4, 101, 51, 0, 0, 0, 0, 0, 3}), 801, 601, 1, "pos 350 278 101 51 0"},
    };
    for (const Case& c : cases) {
        allocate(c.parentWidth, c.parentHeight);
        V2ORLayoutChildWindow* window = child(c.placement);
        window->m_nMinPlaceWidth = c.minWidth;
        m_journal.clear();
        window->Redraw(true);
        window->Redraw(false);
        const Lines shown = m_journal.with("child pos").empty() ? m_journal.with("child hide")
                                                                : m_journal.with("child pos");
        EXPECT_EQ(shown, (Lines{"child " + c.shown, "child " + c.shown})) << c.what;
        delete window;
    }
}

TEST_F(WindowKindsTest, ChildOpensAndClosesAndStaysOnItsContextsList)
{
    V2ORLayoutChildWindow* window = child(Placement({0, 100, 50}));
    window->SetExternalMessageTarget(&m_target);
    EXPECT_TRUE(window->m_bIsChildWindow);
    EXPECT_TRUE(window->IsOpen() && window->IsVisible());
    EXPECT_EQ(m_data->GetChildWindowList(), std::list<V2ORLayoutChildWindow*>{window});
    window->Close();
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(m_journal.with("child pos").size(), 1u);  // placed, then hidden
    EXPECT_EQ(m_journal.lines.back(), "child hide");
    window->Redraw(true);
    EXPECT_EQ(m_journal.lines.back(), "child hide");
    window->Open(false);
    EXPECT_EQ(m_journal.lines.back(), "child pos 0 0 100 50 0");
    EXPECT_EQ(m_target.take(), (Lines{"11 4 0 0", "11 5 0 0"}));
    delete window;
    EXPECT_TRUE(m_data->GetChildWindowList().empty());
}

TEST_F(WindowKindsTest, PopupPlacementAndOpeningAtAPoint)
{
    V2ORLayoutPopupWindow* window = popup(Placement({0, 200, 100, 0, 0, 0, 0, 10, 20}));
    EXPECT_FALSE(window->m_bIsChildWindow);
    EXPECT_EQ(window->m_pExternalTarget, &m_target);
    EXPECT_EQ(window->m_pMessageTarget, &m_target);
    EXPECT_FALSE(window->IsOpen() || window->IsVisible());
    m_popupHalf->screenX = 100, m_popupHalf->screenY = 50;
    window->Open(false);
    EXPECT_EQ(m_target.take(), Lines{"12 5 0 0"});
    tick(window);  // the fade in, one tick
    EXPECT_EQ(m_journal.with("popup put").back(), "popup put 110 70 200 100 0 0.00 255");
    EXPECT_EQ(window->m_nPosX, 10);  // in the parent's coordinates
    EXPECT_EQ(window->m_nPosY, 20);
    delete window;

    // Right-anchored on the screen at a point: the left edge there, kept on the screen.
    window = popup(Placement({2, 300, 40, 0, 0, 0, 0, 0, 1}));
    V2OR::Rect screen;
    ASSERT_TRUE(V2ORLayoutWindow::getScreenRect(window->getParentWindow(), &screen));
    window->Open(screen.right - 100, 30);
    EXPECT_EQ(window->m_placement[7], 0);
    EXPECT_EQ(window->m_placement[9], 30);
    tick(window);
    EXPECT_EQ(m_journal.with("popup put").back(),
              "popup put " + std::to_string(screen.right - 300) + " 30 300 40 0 0.00 255");
    window->m_bVisible = false;
    window->Open(200, 30);
    EXPECT_EQ(window->m_placement[7], screen.right - 500);
    tick(window);
    EXPECT_EQ(m_journal.with("popup put").back(), "popup put 200 30 300 40 0 0.00 255");
}

// A redraw while the parent has no room hides the open popup; the first redraw that
// places it again shows it (as when the plug-in area moves into full screen).
TEST_F(WindowKindsTest, APopupHiddenForWantOfRoomComesBackOnceItFits)
{
    V2ORLayoutPopupWindow* window = popup(Placement({1, 200, 50, 0, 0, 0, 0, 0, 0, 0, 0}));
    window->m_nMinPlaceWidth = 300;
    window->m_nTimeoutTicks = -1;
    window->Open(false);
    tick(window);
    const auto shownOrHidden = [&] {
        Lines kept;
        for (const std::string& line : m_journal.lines) {
            if (line == "popup show" || line == "popup hide")
                kept.push_back(line);
        }
        return kept;
    };
    allocate(250, 600);
    m_journal.clear();
    window->Redraw(true);
    EXPECT_EQ(shownOrHidden(), Lines{"popup hide"});
    EXPECT_TRUE(m_journal.with("popup put").empty());

    allocate(800, 600);
    m_journal.clear();
    window->Redraw(true);
    window->Redraw(true);
    EXPECT_EQ(shownOrHidden(), Lines{"popup show"}) << "shown again, once";
    EXPECT_EQ(m_journal.with("popup put").size(), 2u);

    // A window hidden otherwise stays hidden.
    window->hide();
    m_journal.clear();
    window->Redraw(true);
    EXPECT_TRUE(m_journal.with("popup show").empty());
    delete window;
}

TEST_F(WindowKindsTest, PopupTimesOutEightyTicksAfterOpeningUnlessEntered)
{
    V2ORLayoutPopupWindow* window = popup(Placement({0, 100, 50}));
    window->Open(false);
    m_target.take();
    for (int tick = 1; tick < 80; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_EQ(m_target.take(), Lines{"12 23 255 0"});  // faded in
    tick(window);
    EXPECT_EQ(m_target.take(), Lines{"12 33 0 0"});
    EXPECT_TRUE(window->m_bTimedOut);
    for (int tick = 0; tick < 100; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_EQ(m_target.take(), Lines{});

    // Entering stops the countdown; leaving starts it again at 80.
    window->PrivMouseMoveEvent(0, 5, 5);
    window->getWindowImpl()->processMessageQueue();
    EXPECT_EQ(m_target.take(), (Lines{"12 32 0 0", "12 12 0 0"}));  // entered the popup, then the window
    EXPECT_EQ(window->m_nTimeoutTicks, -1);
    EXPECT_FALSE(window->m_bTimedOut);
    for (int tick = 0; tick < 100; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_EQ(m_target.take(), Lines{});
    window->PrivMouseLeaveEvent();
    EXPECT_EQ(window->m_nTimeoutTicks, 80);
    for (int tick = 0; tick < 80; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_EQ(m_target.take(), (Lines{"12 13 0 0", "12 33 0 0"}));
}

// A test lengthens the time-out on the context: a popup made afterwards counts it down
// once shown, and restarts it when the pointer leaves; one made before keeps its 80 ticks.
TEST_F(WindowKindsTest, APopupTakesItsTimeOutFromItsContext)
{
    V2ORLayoutPopupWindow* before = popup(Placement({0, 100, 50}), 13);
    m_data->SetWidgetTimeouts({.popupTimeoutMs = 5000});
    V2ORLayoutPopupWindow* window = popup(Placement({0, 100, 50}));
    EXPECT_EQ(before->m_nTimeoutTicks, 80);
    EXPECT_EQ(window->m_nTimeoutTicks, 200);
    window->Open(false);
    EXPECT_EQ(window->m_nTimeoutTicks, 200);
    for (int tick = 1; tick < 200; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_FALSE(window->m_bTimedOut);
    tick(window);
    EXPECT_TRUE(window->m_bTimedOut);
    window->PrivMouseMoveEvent(0, 5, 5);
    window->getWindowImpl()->processMessageQueue();
    window->PrivMouseLeaveEvent();
    EXPECT_EQ(window->m_nTimeoutTicks, 200);
}

// Hidden (never shown, or closed), a popup has no timer; shown, it ticks while it fades
// and while its time-out counts, and no longer once it timed out or the pointer rests on
// it. A child window shown at rest has none either.
TEST_F(WindowKindsTest, TheConstantTimerRunsOnlyWhileAWindowHasWork)
{
    V2ORLayoutPopupWindow* window = popup(Placement({0, 100, 50}));
    V2ORLayoutChildWindow* shownChild = child(Placement({0, 100, 50}));
    shownChild->Redraw(true);
    EXPECT_TRUE(m_journal.with("popup timer").empty());
    EXPECT_TRUE(m_journal.with("child timer").empty());
    EXPECT_FALSE(window->IsConstantTimerRunning() || shownChild->IsConstantTimerRunning());

    window->Open(false);
    EXPECT_TRUE(window->IsConstantTimerRunning());
    EXPECT_EQ(m_journal.with("popup timer"), Lines{"popup timer 25"});
    for (int tick = 0; tick < 79; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_TRUE(window->IsConstantTimerRunning());
    tick(window);  // the 80th: timed out, nothing left to do
    EXPECT_TRUE(window->m_bTimedOut);
    EXPECT_FALSE(window->IsConstantTimerRunning());
    EXPECT_EQ(m_journal.with("popup cancel timer").size(), 1u);

    // Leaving starts the countdown, and the timer with it; the pointer on it stops both.
    window->PrivMouseMoveEvent(0, 5, 5);
    window->getWindowImpl()->processMessageQueue();
    EXPECT_FALSE(window->IsConstantTimerRunning());
    window->PrivMouseLeaveEvent();
    window->getWindowImpl()->processMessageQueue();
    EXPECT_TRUE(window->IsConstantTimerRunning());
    window->PrivMouseMoveEvent(0, 5, 5);
    window->getWindowImpl()->processMessageQueue();
    EXPECT_FALSE(window->IsConstantTimerRunning());

    // Closing fades it out (work), then it is hidden and idle.
    window->Close();
    EXPECT_TRUE(window->IsConstantTimerRunning());
    tick(window);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(window->IsConstantTimerRunning());
    delete window;
    delete shownChild;
}

// A popup opened again counts its time-out from the opening: neither what was left of a
// countdown the pointer started before it closed, nor an old time-out, closes it early.
TEST_F(WindowKindsTest, APopupOpenedAgainTimesOutAfresh)
{
    V2ORLayoutPopupWindow* window = popup(Placement({0, 100, 50}));
    window->Open(false);
    window->PrivMouseMoveEvent(0, 5, 5);
    window->getWindowImpl()->processMessageQueue();
    window->PrivMouseLeaveEvent();  // 80 ticks from here
    for (int tick = 0; tick < 40; ++tick)
        WindowKindsTest::tick(window);
    window->Close();
    tick(window);
    ASSERT_FALSE(window->IsVisible());
    m_target.take();
    window->Open(false);
    EXPECT_EQ(window->m_nTimeoutTicks, 80);
    for (int tick = 0; tick < 79; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_EQ(m_target.take(), (Lines{"12 5 0 0", "12 23 255 0"})) << "no time-out within 79 ticks of the opening";
    tick(window);
    EXPECT_EQ(m_target.take(), Lines{"12 33 0 0"});

    // Timed out, closed and opened again: not timed out any more.
    ASSERT_TRUE(window->m_bTimedOut);
    window->Close();
    tick(window);
    window->Open(false);
    EXPECT_FALSE(window->m_bTimedOut);
    EXPECT_EQ(window->m_nTimeoutTicks, 80);
    delete window;
}

TEST_F(WindowKindsTest, PopupFadesAndSlides)
{
    V2ORLayoutPopupWindow* window = popup(Placement({0, 100, 50}));
    window->m_nTimeoutTicks = -1;
    window->Open(false);
    window->StartFadeAnimation(255, 4);
    std::vector<int> alphas;
    for (int tick = 0; tick < 5; ++tick) {
        WindowKindsTest::tick(window);
        alphas.push_back(window->m_byAlpha);
    }
    EXPECT_EQ(alphas, (std::vector<int>{63, 127, 191, 255, 255}));
    EXPECT_EQ(m_target.take(), (Lines{"12 5 0 0", "12 23 255 0"}));

    window->Close();
    EXPECT_TRUE(window->IsVisible());  // until the fade ends
    m_journal.clear();
    tick(window);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(m_journal.with("popup disable").size(), 1u);
    // Hidden last; then, with nothing left to do, its timer stops.
    const Lines end(m_journal.lines.end() - 2, m_journal.lines.end());
    EXPECT_EQ(end, (Lines{"popup hide", "popup cancel timer"}));
    EXPECT_EQ(m_target.take(), (Lines{"12 4 0 0", "12 23 0 0"}));

    // Closing is blocked by the pin: nothing happens, nothing is sent.
    window->Open(false);
    tick(window);
    m_target.take();
    window->m_bCloseBlocked = true;
    window->Close();
    tick(window);
    EXPECT_TRUE(window->IsOpen() && window->IsVisible());
    EXPECT_EQ(m_target.take(), Lines{});
    window->m_bCloseBlocked = false;

    // A slide over four ticks, in and out.
    window->m_eAnimation = V2ORLayoutPopupWindow::Slide;
    window->Close();
    tick(window);
    EXPECT_FALSE(window->IsVisible());
    window->Open(false);
    window->StartSlideUpAnimation(0.0, 4);
    m_journal.clear();
    for (int tick = 0; tick < 4; ++tick)
        WindowKindsTest::tick(window);
    EXPECT_EQ(m_journal.with("popup put"),
              (Lines{"popup put 0 0 100 50 0 0.75 255", "popup put 0 0 100 50 0 0.50 255",
                     "popup put 0 0 100 50 0 0.25 255", "popup put 0 0 100 50 0 0.00 255"}));
    m_target.take();
    window->Close();
    tick(window);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(m_target.take(), (Lines{"12 4 0 0", "12 23 0 0"}));
}

}  // namespace

namespace {

TEST(MouseCursor, FixedMetricsWhateverTheWidget)
{
    std::unique_ptr<V2ORMouseCursor> cursor(V2ORMouseCursor::get(nullptr));
    EXPECT_EQ(cursor->getHotspotX(), 0);
    EXPECT_EQ(cursor->getHotspotY(), 0);
    EXPECT_EQ(cursor->getWidth(), 20);
    EXPECT_EQ(cursor->getHeight(), 20);
}

}  // namespace
