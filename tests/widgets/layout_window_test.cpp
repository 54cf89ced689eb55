// The layout window driven through a recording half, its ticks run by the test: the
// order of construction, registration and queues, the life time, scroll buttons and
// scrolling, resizing, click-and-drag moving, the pointer capture, forwarding of events,
// the content drawn from the left offset, and deletion from inside event handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_windows.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_scroll_button.h"
#include "support/gui_loop.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingTarget;
using widgets_test::TakeMessages;
using widgets_test::TestElement;
using widgets_test::TestWindow;
using Lines = std::vector<std::string>;

class LayoutWindowTest : public testing::Test {
protected:
    // A window of the placement's size in a parent of parentWidth x 100.
    TestWindow* makeWindow(int width, int height, int parentWidth, unsigned long style = 0,
                           IG2UIControlCommandTarget* target = nullptr, bool* destroyed = nullptr)
    {
        return new TestWindow(m_data, m_journal, "win", TestWindow::Placement(width, height), parentWidth, 100, target,
                              V2ORLayoutElement::LeftToRight, style, destroyed);
    }

    Journal m_journal;
    RecordingTarget m_target;
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;  // deleted by each test's end
    ~LayoutWindowTest() override { delete m_data; }
};

TEST_F(LayoutWindowTest, ConstructionRegistersCreatesAndBuildsTheScrollButtons)
{
    auto* window = makeWindow(300, 50, 200, 9);
    // No timer: the window has no work for ticks yet.
    EXPECT_EQ(m_journal.lines, (Lines{"win createwin 9 1 0 0 300 50 300 50 no parent"}));
    V2ORElementQueue* queue = m_data->GetWindowMessageQueue(window);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(window->m_pMessageQueue, queue);
    EXPECT_EQ(window->m_pLayoutWindow, window);
    EXPECT_EQ(window->m_pMessageTarget, window);  // no target given: its own
    EXPECT_EQ(window->m_pExternalTarget, nullptr);
    EXPECT_EQ(window->m_nLifeTimeTicks, -100);
    ASSERT_EQ(window->m_overlays.size(), 2u);
    for (V2ORLayoutWindow::OverlayedElement* overlay : window->m_overlays) {
        auto* button = dynamic_cast<V2ORScrollButton*>(overlay->element);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->m_nActualWidth, 15);
        EXPECT_EQ(button->m_nActualHeight, 50);
        EXPECT_EQ(button->m_pMessageTarget, window);
        EXPECT_EQ(button->m_pMessageQueue, queue);
        EXPECT_FALSE(overlay->visible || overlay->active);
        EXPECT_TRUE(overlay->swallowing);
    }
    EXPECT_EQ(window->m_pLeftScroll->element->m_pMessageTarget, window);
    EXPECT_EQ(static_cast<V2ORScrollButton*>(window->m_pLeftScroll->element)->ReportedID(), 3u);
    EXPECT_EQ(static_cast<V2ORScrollButton*>(window->m_pRightScroll->element)->ReportedID(), 4u);

    // Pending messages go with the window.
    auto* leaf = new TestElement(m_journal, "leaf", V2ORLayoutElement::Leaf, 10, 10);
    window->AddElement(leaf);
    window->PrivTimerEvent();
    EXPECT_EQ(queue->size(), 2u);
    bool destroyed = false;
    delete window;
    EXPECT_EQ(m_data->GetWindowMessageQueue(window), nullptr);

    // A target given is the element target; the external one stays unset.
    window = makeWindow(100, 50, 200, 0, &m_target, &destroyed);
    EXPECT_EQ(window->m_pMessageTarget, &m_target);
    EXPECT_EQ(window->m_pExternalTarget, nullptr);
    delete window;
    EXPECT_TRUE(destroyed);
}

TEST_F(LayoutWindowTest, ContextDeletesTheWindowsItOutlives)
{
    bool destroyed[3] = {};
    for (bool& flag : destroyed) {
        auto* window = makeWindow(100, 50, 200, 0, nullptr, &flag);
        window->AddElement(new TestElement(m_journal, "leaf", V2ORLayoutElement::Leaf, 10, 10));
        window->PrivTimerEvent();  // messages pending
    }
    delete m_data;
    m_data = nullptr;
    EXPECT_TRUE(destroyed[0] && destroyed[1] && destroyed[2]);
}

TEST_F(LayoutWindowTest, LifeTimeEndsOnTheTickAfterItRanOutAndPausesWhileHovered)
{
    // The countdown is the window's work: its timer runs from SetLifeTime to the close.
    TestWindow* window = makeWindow(100, 50, 200);
    EXPECT_FALSE(window->IsConstantTimerRunning());
    window->SetLifeTime(5000);
    EXPECT_EQ(window->m_nLifeTimeTicks, 200);
    EXPECT_TRUE(window->IsConstantTimerRunning());
    for (int tick = 1; tick <= 200; ++tick)
        window->tick();
    EXPECT_TRUE(m_journal.with("win close").empty());
    window->tick();  // the 201st
    EXPECT_EQ(m_journal.with("win close").size(), 1u);
    EXPECT_TRUE(window->m_bLifeTimePaused);
    EXPECT_FALSE(window->IsConstantTimerRunning());
    EXPECT_EQ(m_journal.with("win timer"), Lines{"win timer 25"});
    EXPECT_EQ(m_journal.with("win cancel timer").size(), 1u);
    for (int tick = 0; tick < 5; ++tick)
        window->tick();
    EXPECT_EQ(m_journal.with("win close").size(), 1u);

    // The pointer over the window stops the countdown, and the timer with it; leaving
    // resumes both.
    window->Open(true);
    window->SetLifeTime(100);
    EXPECT_TRUE(window->IsConstantTimerRunning());
    window->PrivMouseMoveEvent(0, 5, 5);
    window->process();
    EXPECT_TRUE(window->m_bMouseOver);
    EXPECT_FALSE(window->IsConstantTimerRunning());
    for (int tick = 0; tick < 10; ++tick)
        window->tick();
    EXPECT_EQ(window->m_nLifeTimeTicks, 4);
    window->PrivMouseLeaveEvent();
    window->process();
    EXPECT_TRUE(window->IsConstantTimerRunning());
    for (int tick = 0; tick < 5; ++tick)
        window->tick();
    EXPECT_EQ(m_journal.with("win close").size(), 2u);

    // -2510 ms is -100 ticks: no life time.
    window->Open(true);
    window->SetLifeTime(-2510);
    EXPECT_EQ(window->m_nLifeTimeTicks, -100);
    for (int tick = 0; tick < 300; ++tick)
        window->tick();
    EXPECT_EQ(m_journal.with("win close").size(), 2u);
}

TEST_F(LayoutWindowTest, HeldScrollButtonScrollsEightPixelsATickUntilTheEnd)
{
    TestWindow* window = makeWindow(300, 50, 200, V2ORLayoutWindow::kStyleScrollButtons, &m_target);
    window->Redraw(true);
    EXPECT_EQ(window->m_nActualWidth, 200);
    EXPECT_TRUE(window->m_bScrollButtonsShown);
    EXPECT_TRUE(window->m_pLeftScroll->visible && window->m_pLeftScroll->active);
    EXPECT_FALSE(window->m_pRightScroll->visible || window->m_pRightScroll->active);
    EXPECT_EQ(window->m_pRightScroll->x, 185);
    EXPECT_EQ(window->LeftOffset(), 100);  // the right end of the content shows

    // Pressed without a move onto it first: the hidden button still stops the scroll.
    window->PrivMouseLeftButtonDownEvent(1, 5, 10);
    window->process();
    EXPECT_TRUE(window->m_bScrollingLeft);
    EXPECT_EQ(m_target.take(), Lines{});  // a child window's own events stay with it
    std::vector<int> offsets;
    for (int tick = 0; tick < 14; ++tick) {
        window->tick();
        offsets.push_back(window->m_nScrollOffset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 100, 100}));
    EXPECT_FALSE(window->m_pLeftScroll->visible);
    EXPECT_FALSE(window->m_bScrollingLeft);
    EXPECT_TRUE(window->m_pRightScroll->visible);
    EXPECT_EQ(window->LeftOffset(), 0);

    // Held with the pointer over it, the right one scrolls back; leaving it stops.
    window->PrivMouseMoveEvent(0, 190, 10);
    window->PrivMouseLeftButtonDownEvent(1, 190, 10);
    window->process();
    EXPECT_EQ(m_target.take(), Lines{});
    window->tick();
    window->tick();
    EXPECT_EQ(window->m_nScrollOffset, 84);
    window->PrivMouseMoveEvent(1, 100, 10);
    window->process();
    EXPECT_FALSE(window->m_bScrollingRight);
    window->tick();
    EXPECT_EQ(window->m_nScrollOffset, 84);
    EXPECT_TRUE(window->m_pLeftScroll->visible);

    // Wide enough again: both go.
    window->parentWidth = 400;
    window->Redraw(true);
    EXPECT_FALSE(window->m_bScrollButtonsShown);
    EXPECT_FALSE(window->m_pRightScroll->visible || window->m_pLeftScroll->visible);
}

TEST_F(LayoutWindowTest, DrawsTheContentFromTheLeftOffsetAndOverlaysWhereTheyShow)
{
    TestWindow* window = makeWindow(300, 50, 200, V2ORLayoutWindow::kStyleScrollButtons);
    window->AddElement(new TestElement(m_journal, "first", V2ORLayoutElement::Leaf, 150, 50));
    window->AddElement(new TestElement(m_journal, "second", V2ORLayoutElement::Leaf, 150, 50));
    m_journal.clear();
    window->m_nScrollOffset = 40;
    window->Redraw(true);
    // Left offset 60: the content starts 60 px left of the window's edge.
    EXPECT_EQ(m_journal.with("first draw"), Lines{"first draw -60 0 89 50"});
    EXPECT_EQ(m_journal.with("second draw"), Lines{"second draw 90 0 239 50"});
    EXPECT_EQ(m_journal.with("win pos"), Lines{"win pos 0 0 200 50 60"});

    // The tree hears the pointer at content x.
    window->PrivMouseLeftButtonDownEvent(1, 100, 10);
    EXPECT_EQ(TakeMessages(*window->m_pMessageQueue), (Lines{"second 1 1 10 10", "? 1 1 160 10"}));
}

TEST_F(LayoutWindowTest, ResizeGrowsTheContentBySteps)
{
    TestWindow* window = makeWindow(1000, 50, 3000);
    m_journal.clear();
    window->PrivResizeEvent(900, 50);
    EXPECT_EQ(window->m_placement[1], 1000);
    window->PrivResizeEvent(2500, 60);
    EXPECT_EQ(window->m_placement[1], 3000);
    EXPECT_EQ(window->m_placement[2], 60);
    EXPECT_EQ(window->m_nBufferWidth, 3000);
    EXPECT_EQ(window->m_nVirtualWidth, 3000);
    EXPECT_EQ(m_journal.with("win virtual"), Lines{"win virtual 3000 60"});
}

TEST_F(LayoutWindowTest, ClickAndDragMovesTheWindow)
{
    TestWindow* window = makeWindow(100, 50, 400, 0, &m_target);
    window->m_nDragMode = 1;
    auto* spot = window->add(new TestElement(m_journal, "spot", V2ORLayoutElement::Leaf, 50, 50));
    auto* button = window->add(new TestElement(m_journal, "button", V2ORLayoutElement::Leaf, 50, 50));
    button->m_bPassive = false;
    window->Redraw(true);
    auto* half = window->half();

    // A press on an active element starts no drag.
    window->PrivMouseLeftButtonDownEvent(1, 70, 10);
    EXPECT_FALSE(window->m_bDragging);
    window->PrivMouseLeftButtonUpEvent(1, 70, 10);
    window->process();

    half->pointerX = 100, half->pointerY = 100;
    window->PrivMouseLeftButtonDownEvent(1, 10, 10);
    EXPECT_TRUE(window->m_bDragging);
    EXPECT_EQ(window->m_pCapturedElement, window);
    window->process();
    m_journal.clear();
    m_target.take();
    half->pointerX = 130;
    window->PrivMouseMoveEvent(1, 40, 10);
    EXPECT_EQ(window->m_nDragOffsetX, 30);
    EXPECT_EQ(m_target.take(), Lines{"7 34 0 0"});
    EXPECT_EQ(m_journal.with("win pos"), Lines{"win pos 30 0 100 50 0"});
    window->PrivMouseMoveEvent(1, 40, 10);  // the pointer did not move: nothing
    EXPECT_EQ(m_target.take(), Lines{});

    // Back to where the drag began still moves the window.
    half->pointerX = 100;
    window->PrivMouseMoveEvent(1, 10, 10);
    EXPECT_EQ(window->m_nDragOffsetX, 0);
    EXPECT_EQ(m_target.take(), Lines{"7 34 0 0"});
    half->pointerX = 130;
    window->PrivMouseMoveEvent(1, 40, 10);
    window->PrivMouseLeftButtonUpEvent(1, 40, 10);
    EXPECT_FALSE(window->m_bDragging);
    EXPECT_EQ(window->m_pCapturedElement, nullptr);
    EXPECT_EQ(m_target.take(), (Lines{"7 34 0 0", "7 35 0 0"}));
    EXPECT_EQ(window->m_nDragOffsetXStart, 30);
    window->process();

    // The next drag starts from 30.
    half->pointerX = 500;
    window->PrivMouseLeftButtonDownEvent(1, 10, 10);
    half->pointerX = 490;
    window->PrivMouseMoveEvent(1, 0, 10);
    EXPECT_EQ(window->m_nDragOffsetX, 20);
    window->PrivMouseLeftButtonUpEvent(1, 0, 10);

    // Both ways, with dx = -dy: still a move.
    window->m_nDragMode = 3;
    half->pointerX = 200, half->pointerY = 200;
    window->PrivMouseLeftButtonDownEvent(1, 10, 10);
    m_target.take();
    half->pointerX = 210, half->pointerY = 190;
    window->PrivMouseMoveEvent(1, 20, 0);
    EXPECT_EQ(window->m_nDragOffsetX, 30);
    EXPECT_EQ(window->m_nDragOffsetY, -10);
    EXPECT_EQ(m_target.take(), Lines{"7 34 0 0"});
    window->PrivMouseLeftButtonUpEvent(1, 20, 0);
    (void)spot;
}

TEST_F(LayoutWindowTest, CapturedElementHearsMovesAndTheReleaseInItsOwnCoordinates)
{
    TestWindow* window = makeWindow(300, 50, 200);
    window->AddElement(new TestElement(m_journal, "first", V2ORLayoutElement::Leaf, 150, 50));
    auto* second = window->add(new TestElement(m_journal, "second", V2ORLayoutElement::Leaf, 150, 50));
    window->Redraw(true);  // left offset 100: second lies at content x 150, visible x 50
    second->CaptureMouse(second);
    EXPECT_EQ(window->m_pCapturedElement, second);
    window->PrivMouseMoveEvent(1, 10, 20);  // left of it: still its own
    window->PrivMouseLeftButtonUpEvent(1, 60, 20);
    EXPECT_EQ(TakeMessages(*window->m_pMessageQueue), (Lines{"second 0 1 -40 20", "second 3 1 10 20"}));
    second->ReleaseMouse(window);  // not the captured one: nothing
    EXPECT_EQ(window->m_pCapturedElement, second);
    second->ReleaseMouse(second);
    EXPECT_EQ(window->m_pCapturedElement, nullptr);
}

TEST_F(LayoutWindowTest, EventsReachTheExternalTargetOnlyWhileTheWidgetExists)
{
    TestWindow* window = makeWindow(100, 50, 200);
    window->SetExternalMessageTarget(&m_target);
    window->AddElement(new TestElement(m_journal, "leaf", V2ORLayoutElement::Leaf, 50, 50));
    m_target.answer = 5;
    EXPECT_EQ(window->ControlEventHandler(9, 2, 3, 4), 5);
    window->PrivMouseLeftButtonDownEvent(1, 10, 10);  // a passive spot
    window->PrivMouseLeftButtonDoubleClickEvent(1, 10, 10);
    EXPECT_EQ(m_target.take(), (Lines{"9 2 3 4", "7 18 0 0", "7 22 0 0"}));
    window->PrivMouseMoveEvent(0, 10, 10);
    window->process();
    window->PrivMouseLeaveEvent();
    EXPECT_EQ(m_target.take(), (Lines{"7 12 0 0", "7 13 0 0"}));

    // The close button closes a visible window on release.
    window->ControlEventHandler(120, 1, 0, 0);
    EXPECT_EQ(m_journal.with("win close").size(), 1u);
    window->ControlEventHandler(120, 1, 0, 0);  // not visible any more
    EXPECT_EQ(m_journal.with("win close").size(), 1u);

    window->half()->realized = false;
    m_target.take();
    EXPECT_EQ(window->ControlEventHandler(9, 2, 3, 4), 0);
    EXPECT_EQ(m_target.take(), Lines{});
}

TEST_F(LayoutWindowTest, OneShotTimerBackgroundAndSimpleForwards)
{
    TestWindow* window = makeWindow(100, 50, 200);
    window->StartTimer(300);
    window->CancelTimer();
    window->SetPosX(12);
    window->SetPosY(34);
    EXPECT_EQ(window->m_placement[7], 12);
    EXPECT_EQ(window->m_placement[8], 34);
    EXPECT_EQ(m_journal.with("win single"), Lines{"win single 300"});
    EXPECT_EQ(m_journal.with("win cancel"), Lines{"win cancel single"});
    auto* first = new V2ORImage(m_data, 101, false, 0, 0);
    window->SetBackgroundImage(first);
    window->SetBackgroundImage(first);  // the same: kept
    window->SetBackgroundImage(new V2ORImage(m_data, 102, false, 0, 0));
    EXPECT_NE(window->GetBackgroundImage(), first);
}

// Messages for a window whose handler deletes the window, its whole context, one of the
// other elements, or drains the queue again.
class DrainTest : public LayoutWindowTest {
protected:
    DrainTest()
    {
        m_window = makeWindow(200, 50, 400, 0, nullptr, &m_destroyed);
        m_first = m_window->add(new TestElement(m_journal, "first", V2ORLayoutElement::Leaf, 50, 50));
        m_second = m_window->add(new TestElement(m_journal, "second", V2ORLayoutElement::Leaf, 50, 50));
        m_window->UpdateElements();
        m_window->PrivTimerEvent();  // the window, first, second
        m_journal.clear();
    }

    TestWindow* m_window;
    TestElement* m_first;
    TestElement* m_second;
    bool m_destroyed = false;
};

TEST_F(DrainTest, HandlerDeletesItsWindow)
{
    m_first->then = [this](const std::string&) { delete m_window; };
    m_window->process();
    EXPECT_TRUE(m_destroyed);
    EXPECT_EQ(m_journal.with("first"), Lines{"first timer"});
    EXPECT_TRUE(m_journal.with("second").empty());
}

TEST_F(DrainTest, HandlerDeletesTheWholeContext)
{
    m_first->then = [this](const std::string&) {
        delete m_data;
        m_data = nullptr;
    };
    m_window->process();
    EXPECT_TRUE(m_destroyed);
    EXPECT_TRUE(m_journal.with("second").empty());
}

TEST_F(DrainTest, ElementsDeletedOrDetachedLeaveTheQueue)
{
    m_first->then = [this](const std::string&) {
        m_window->m_children.remove(m_second);
        delete m_second;
    };
    m_window->process();
    EXPECT_FALSE(m_destroyed);
    EXPECT_TRUE(m_journal.with("second").empty());
    EXPECT_TRUE(m_window->m_pMessageQueue->empty());

    // Detached elements take their messages with them, and queue nothing more.
    m_first->then = nullptr;
    m_window->PrivTimerEvent();
    m_window->RemoveElements();
    EXPECT_EQ(TakeMessages(*m_window->m_pMessageQueue), Lines{"? 7 0 0 0"});
    EXPECT_EQ(m_first->m_pMessageQueue, nullptr);
    EXPECT_FALSE(m_first->EnqueueUserEvent(UserEventHover, 0, 0, 0));
    delete m_first;
    delete m_window;
}

TEST_F(DrainTest, HandlerDrainsAgain)
{
    bool nested = true, nestedRedraw = true;
    m_first->then = [&](const std::string&) { nested = m_window->ProcessMessageQueue(nestedRedraw); };
    m_second->redraw = true;
    bool redraw = false;
    EXPECT_TRUE(m_window->ProcessMessageQueue(redraw));
    EXPECT_FALSE(nested);  // the outer drain goes on with the queue
    EXPECT_FALSE(nestedRedraw);
    EXPECT_TRUE(redraw);
    EXPECT_EQ(m_journal.lines, (Lines{"first timer", "second timer"}));  // each once
    m_window->PrivTimerEvent();
    m_first->then = nullptr;
    EXPECT_TRUE(m_window->ProcessMessageQueue(redraw));  // drains again after the first
    EXPECT_EQ(m_journal.with("first").size(), 2u);
    delete m_window;
}

TEST_F(DrainTest, DeleteAfterDeletesTheWindowLaterFromTheLoop)
{
    m_window->deleteAfter();
    const auto alive = m_window->aliveToken();
    m_window->process();
    m_window->process();  // marked twice: deleted once
    EXPECT_FALSE(m_destroyed);
    EXPECT_TRUE(m_journal.lines.empty());  // its queue is no longer processed
    km_test::RunLoopUntil([&] { return alive.expired(); });
    EXPECT_TRUE(m_destroyed);
}

}  // namespace
