// The element tree's events, read from the window's queue and the elements' journal:
// innermost-first bubbling and the stop flags, disabled drawing, overlays, scrolled
// content, active spots, delivery to the handlers, and the enter and leave bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_elements.h"

namespace {

using widgets_test::Journal;
using widgets_test::TakeMessages;
using widgets_test::TestElement;
using Lines = std::vector<std::string>;

// A 200 x 40 row at the window's origin (paddings 5, 5, 4, 4) holding a 50-wide button
// and a column (40 wide, paddings 2) of two 10-high leaves.
class ElementEventsTest : public testing::Test {
protected:
    // Children are laid out once here. With left padding 5 and top padding 4, the button covers x
    // 5 to 54 and the column starts at x 55; the button's last argument gives it id 7.
    ElementEventsTest()
    {
        m_row.m_pMessageQueue = &m_queue;
        m_row.m_nActualWidth = 200;
        m_row.m_nActualHeight = 40;
        m_button = m_row.add(new TestElement(m_journal, "button", V2ORLayoutElement::Leaf, 50, 40, 0, 0, 0, 0, 7));
        m_column = m_row.add(new TestElement(m_journal, "column", V2ORLayoutElement::TopToBottom, 40, 40, 2, 2, 2, 2));
        m_top = m_column->add(new TestElement(m_journal, "top", V2ORLayoutElement::Leaf, 40, 10));
        m_bottom = m_column->add(new TestElement(m_journal, "bottom", V2ORLayoutElement::Leaf, 40, 10));
        m_row.UpdateElements();
    }

    Journal m_journal;
    V2ORElementQueue m_queue;
    TestElement m_row{m_journal, "row", V2ORLayoutElement::LeftToRight, 200, 40, 5, 5, 4, 4};
    TestElement* m_button;
    TestElement* m_column;
    TestElement* m_top;
    TestElement* m_bottom;
};

// Each message reads name, event type, the passed value, then the point in that element's own
// coordinates. For (60, 20), row to column is 60 - 5 - 50 = 5 and 20 - 4 = 16. Less the column's
// padding 2 that gives (3, 14), which is row 4 of the bottom leaf below the 10-high top one.
TEST_F(ElementEventsTest, EventsBubbleFromTheInnermostElementHit)
{
    struct Case {
        const char* what;
        int x, y;
        Lines messages;
    };
    const Case cases[] = {
        {"button", 10, 20, {"button 1 1 5 16", "row 1 1 10 20"}},
        {"leaf in the column", 60, 20, {"bottom 1 1 3 4", "column 1 1 5 16", "row 1 1 60 20"}},
        {"column padding", 56, 5, {"column 1 1 1 1", "row 1 1 56 5"}},
        {"row padding", 2, 20, {"row 1 1 2 20"}},
        {"past the children", 150, 20, {"row 1 1 150 20"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(m_row.MouseEvent(UserEventLButtonDown, 1, c.x, c.y));
        EXPECT_EQ(TakeMessages(m_queue), c.messages) << c.what;
    }
}

TEST_F(ElementEventsTest, StopFlagsSwallowOnlyTheirType)
{
    // The flag is indexed by event type, so stopping button-down at the button keeps it from the
    // row while button-up still bubbles.
    m_button->m_bStopPropagation[UserEventLButtonDown] = true;
    m_row.MouseEvent(UserEventLButtonDown, 1, 10, 20);
    EXPECT_EQ(TakeMessages(m_queue), (Lines{"button 1 1 5 16"}));
    m_row.MouseEvent(UserEventLButtonUp, 1, 10, 20);
    EXPECT_EQ(TakeMessages(m_queue), (Lines{"button 3 1 5 16", "row 3 1 10 20"}));
    // Only the flag of the child that was hit counts.
    m_row.MouseEvent(UserEventLButtonDown, 1, 60, 20);
    // At (60, 20) the bottom leaf is hit, so the button's flag is not consulted and bottom, column
    // and row all queue.
    EXPECT_EQ(TakeMessages(m_queue).size(), 3u);
}

TEST_F(ElementEventsTest, DisabledDrawingQueuesNothingForTheSubtree)
{
    // Disabling the column silences it and its leaves, yet the still enabled row takes the event
    // itself; disabling the row makes MouseEvent return false with an empty queue.
    m_column->SetEnableDrawing(false);
    EXPECT_TRUE(m_bottom->IsDrawingDisabledForSelfOrParent());
    EXPECT_FALSE(m_button->IsDrawingDisabledForSelfOrParent());
    m_row.MouseEvent(UserEventLButtonDown, 1, 60, 20);
    EXPECT_EQ(TakeMessages(m_queue), (Lines{"row 1 1 60 20"}));
    m_row.SetEnableDrawing(false);
    EXPECT_FALSE(m_row.MouseEvent(UserEventLButtonDown, 1, 10, 20));
    EXPECT_TRUE(m_queue.empty());
}

TEST_F(ElementEventsTest, OverlayDeliversToEveryChildThenItself)
{
    TestElement overlay(m_journal, "overlay", V2ORLayoutElement::Overlay, 100, 100, 3, 3, 3, 3);
    overlay.m_pMessageQueue = &m_queue;
    TestElement* under = overlay.add(new TestElement(m_journal, "under", V2ORLayoutElement::Leaf, 10, 10));
    overlay.add(new TestElement(m_journal, "over", V2ORLayoutElement::Leaf, 10, 10));
    under->m_bStopPropagation[UserEventHover] = true;  // an overlay asks no child to stop
    overlay.MouseEvent(UserEventHover, 0, 50, 60);
    // An overlay passes the same point (50, 60) to each child in order, its padding of 3 not
    // subtracted, and then queues its own message.
    EXPECT_EQ(TakeMessages(m_queue), (Lines{"under 6 0 50 60", "over 6 0 50 60", "overlay 6 0 50 60"}));
}

TEST_F(ElementEventsTest, ScrolledContentGetsContentCoordinates)
{
    m_column->m_nVScrollOffset = 10;
    // Row to column: x 60 - 5 - 50 = 5, less the column padding 2 gives the leaf's 3.
    m_row.MouseEvent(UserEventMButtonDown, 4, 60, 5);
    // 5 - 4 (row padding) = 1, + 10 (scroll) = 11 in the column: row 9 of the first leaf.
    EXPECT_EQ(TakeMessages(m_queue), (Lines{"top 4 4 3 9", "column 4 4 5 11", "row 4 4 60 5"}));
}

TEST_F(ElementEventsTest, ActiveSpotsAreNonPassiveLeaves)
{
    m_button->m_bPassive = false;
    // Only the button is made non-passive here. (10, 39) falls in the row's bottom padding, rows
    // 36 to 39, so it is no spot although the button is 40 high.
    const struct {
        int x, y;
        bool active;
    } cases[] = {{10, 20, true}, {60, 20, false}, {2, 20, false}, {150, 20, false}, {10, 39, false}};
    for (const auto& c : cases)
        EXPECT_EQ(m_row.IsActiveElementXY(c.x, c.y), c.active) << c.x << "," << c.y;
    m_bottom->m_bPassive = false;
    EXPECT_TRUE(m_row.IsActiveElementXY(60, 20));
    // A disabled column hides its leaf from the search even though the leaf is non-passive.
    m_column->SetEnableDrawing(false);
    EXPECT_FALSE(m_row.IsActiveElementXY(60, 20));
    EXPECT_FALSE(m_row.IsActiveElementXY(-1, 20));
}

TEST_F(ElementEventsTest, MessagesReachTheirHandlers)
{
    const struct {
        UserEventType type;
        const char* line;
    } cases[] = {
        {UserEventLButtonDown, "button down 1 3 4"},  {UserEventLButtonDblClick, "button double 1 3 4"},
        {UserEventLButtonUp, "button up 1 3 4"},      {UserEventMButtonDown, "button mdown 1 3 4"},
        {UserEventMButtonUp, "button mup 1 3 4"},     {UserEventHover, "button hover 1 3 4"},
        {UserEventConstantTimer, "button timer"},
    };
    for (const auto& c : cases) {
        m_journal.clear();
        // CallUserEvent returns the handler's answer, here the test element's redraw flag, so the
        // same event yields true and then false and journals its line twice.
        m_button->redraw = true;
        EXPECT_TRUE(m_button->CallUserEvent(c.type, 1, 3, 4));
        m_button->redraw = false;
        EXPECT_FALSE(m_button->CallUserEvent(c.type, 1, 3, 4));
        EXPECT_EQ(m_journal.lines, (Lines{c.line, c.line}));
    }
    // A type no case covers returns false.
    EXPECT_FALSE(m_button->CallUserEvent(static_cast<UserEventType>(8), 1, 3, 4));

    // A move also tracks the pointer: the first one enters (a change), the next does not.
    m_journal.clear();
    // Redraw is still false from the loop, so this true can come only from the enter.
    EXPECT_TRUE(m_button->CallUserEvent(UserEventMouseMove, 0, 3, 4));
    EXPECT_FALSE(m_button->CallUserEvent(UserEventMouseMove, 0, 5, 4));
    EXPECT_EQ(m_journal.lines, (Lines{"button enter", "button move 0 3 4", "button move 0 5 4"}));
}

TEST_F(ElementEventsTest, EnteringTurnsSiblingsOffExceptInAnOverlay)
{
    EXPECT_TRUE(m_top->SetMouseOver(true));
    // Setting the same state again is no change and returns false.
    EXPECT_FALSE(m_top->SetMouseOver(true));
    m_journal.clear();
    EXPECT_TRUE(m_bottom->SetMouseOver(true));
    // Entering a child of a non-overlay parent first makes the sibling that had the pointer leave.
    EXPECT_EQ(m_journal.lines, (Lines{"top leave", "bottom enter"}));

    // Leaving a container first takes the pointer off its children.
    m_column->SetMouseOver(true);
    m_journal.clear();
    EXPECT_TRUE(m_column->SetMouseOver(false));
    EXPECT_EQ(m_journal.lines, (Lines{"bottom leave", "column leave"}));

    // A move on the column's padding (or past its size) takes the pointer off the children.
    m_top->SetMouseOver(true);
    m_journal.clear();
    // Column point (1, 5) lies in its left padding of 2, so the column enters and the top leaf
    // leaves; at x 40, one past the 40-wide column, the column itself leaves.
    EXPECT_TRUE(m_column->HandleMouseMove(0, 1, 5));
    EXPECT_EQ(m_journal.lines, (Lines{"column enter", "top leave"}));
    m_journal.clear();
    EXPECT_TRUE(m_column->HandleMouseMove(0, 40, 5));
    EXPECT_EQ(m_journal.lines, (Lines{"column leave"}));

    TestElement overlay(m_journal, "overlay", V2ORLayoutElement::Overlay, 10, 10);
    TestElement* a = overlay.add(new TestElement(m_journal, "a", V2ORLayoutElement::Leaf, 10, 10));
    TestElement* b = overlay.add(new TestElement(m_journal, "b", V2ORLayoutElement::Leaf, 10, 10));
    a->SetMouseOver(true);
    b->SetMouseOver(true);
    // In an overlay siblings do not exclude each other, so both stay marked.
    EXPECT_TRUE(a->m_bMouseOver);
    EXPECT_TRUE(b->m_bMouseOver);
}

TEST_F(ElementEventsTest, SearchByIdFindsDescendantsFirst)
{
    // Ids: row 0, button 7, column 0, top 0, bottom 0.
    EXPECT_EQ(m_row.GetElementControlByID(7), m_button);
    // The search compares descendants before the child itself, so the column's leaf top, id 0, is
    // found ahead of the column.
    EXPECT_EQ(m_row.GetElementControlByID(0), m_top);  // the column's descendants before the column
    EXPECT_EQ(m_column->GetElementControlByID(0), m_top);
    EXPECT_EQ(m_top->GetElementControlByID(0), nullptr);  // the element itself is never compared
    EXPECT_EQ(m_row.GetElementControlByID(99), nullptr);
}

TEST_F(ElementEventsTest, TimerTicksTheWholeTreeAndNoQueueLosesEvents)
{
    // The tick visits the tree in preorder, and each element queues event type 7 with zero value
    // and point.
    m_row.CallConstantTimer();
    EXPECT_EQ(TakeMessages(m_queue),
              (Lines{"row 7 0 0 0", "button 7 0 0 0", "column 7 0 0 0", "top 7 0 0 0", "bottom 7 0 0 0"}));
    TestElement alone(m_journal, "alone", V2ORLayoutElement::Leaf, 10, 10);
    // Without a message queue nothing can be enqueued, and MouseEvent reports false too.
    EXPECT_FALSE(alone.EnqueueUserEvent(UserEventLButtonDown, 1, 0, 0));
    EXPECT_FALSE(alone.MouseEvent(UserEventLButtonDown, 1, 0, 0));
}

TEST_F(ElementEventsTest, RemovedChildrenAreDetachedNotDeleted)
{
    TestElement* button = m_button;
    V2ORLayoutElement* column = m_column;
    // RemoveElements empties the list and clears each child's message target but leaves the
    // children alive, so the test deletes them itself.
    m_row.RemoveElements();
    EXPECT_TRUE(m_row.m_children.empty());
    EXPECT_EQ(button->m_pMessageTarget, nullptr);
    delete button;
    delete column;
}

}  // namespace
