// The element tree's layout, on elements with recording halves (no GTK, no X): sizes to
// content, rows, columns, right-to-left rows and overlays placed and drawn, free space
// shared among flexible children, ghosts left out. The pixel numbers the skins rely on
// are pinned here: the automatic width's doubled padding and extra 5, the automatic
// height that starts at the top padding, a column's free space with its vertical
// paddings, truncated shares and the right-to-left draw rectangle one column wider.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_elements.h"
#include "widgets/v2or_spacer.h"

namespace {

using widgets_test::Journal;
using widgets_test::TestElement;
using Types = V2ORLayoutElement::Types;
using Lines = std::vector<std::string>;

class LayoutTest : public testing::Test {
protected:
    TestElement* make(const std::string& name, Types type, int width, int height, int left = 0, int right = 0,
                      int top = 0, int bottom = 0, unsigned id = 0)
    {
        return new TestElement(m_journal, name, type, width, height, left, right, top, bottom, id);
    }

    Journal m_journal;
    V2ORDevice m_device{V2OR::DeviceMemory};
};

TEST_F(LayoutTest, AutomaticSizeGrowsWithEveryChild)
{
    // Width: paddings + cursor (which starts at the left padding) + 5, once per call.
    TestElement row(m_journal, "row", V2ORLayoutElement::LeftToRight, 0, 30, 2, 3, 0, 0);
    row.add(make("a", V2ORLayoutElement::Leaf, 10, 8));
    EXPECT_EQ(row.m_nWidth, 2 + 3 + (2 + 10) + 5);
    row.add(make("b", V2ORLayoutElement::Leaf, 20, 8));
    EXPECT_EQ(row.m_nWidth, 42);
    EXPECT_EQ(row.m_nActualWidth, 42);
    EXPECT_EQ(row.m_nHeight, 30);  // not automatic
    // The virtual size leaves out the 5.
    EXPECT_EQ(m_journal.with("row virtual"), (Lines{"row virtual 17 8", "row virtual 37 8"}));

    // Height: the cursor starts at the top padding and takes the tallest child.
    TestElement low(m_journal, "low", V2ORLayoutElement::LeftToRight, 50, 0, 0, 0, 4, 3);
    low.add(make("c", V2ORLayoutElement::Leaf, 10, 2));
    low.add(make("d", V2ORLayoutElement::Leaf, 10, 2));
    EXPECT_EQ(low.m_nHeight, 4 + 3 + 4);
    EXPECT_EQ(low.m_nActualHeight, 11);

    // An automatic-width column takes its children's actual widths (controls set theirs
    // when they are made).
    TestElement column(m_journal, "column", V2ORLayoutElement::TopToBottom, 0, 0, 1, 1, 2, 2);
    TestElement* e = make("e", V2ORLayoutElement::Leaf, 10, 5);
    TestElement* f = make("f", V2ORLayoutElement::Leaf, 30, 7);
    e->m_nActualWidth = 10;
    f->m_nActualWidth = 30;
    column.add(e);
    column.add(f);
    EXPECT_EQ(column.m_nHeight, 2 + 2 + (2 + 5 + 7));
    EXPECT_EQ(column.m_nWidth, 1 + 1 + 30 + 5);
    EXPECT_EQ(f->m_nActualWidth, 30);
}

TEST_F(LayoutTest, ChildrenArePlacedByTheContainerType)
{
    struct Case {
        Types type;
        std::vector<V2OR::Rect> boxes;  // x, y, actual width, actual height of children a, b
    };
    // Container at (10, 5), 100 x 40, paddings left 2, right 4, top 3, bottom 1; children
    // 20 x 6 and 30 x 8.
    const Case cases[] = {
        {V2ORLayoutElement::LeftToRight, {{12, 8, 20, 36}, {32, 8, 30, 36}}},
        {V2ORLayoutElement::RightToLeft, {{86, 8, 20, 36}, {56, 8, 30, 36}}},
        {V2ORLayoutElement::TopToBottom, {{12, 8, 94, 6}, {12, 14, 94, 8}}},
        {V2ORLayoutElement::Overlay, {{12, 8, 94, 36}, {12, 8, 94, 36}}},
    };
    for (const Case& c : cases) {
        TestElement container(m_journal, "box", c.type, 100, 40, 2, 4, 3, 1);
        container.m_nActualWidth = 100;
        container.m_nActualHeight = 40;
        container.m_nPosX = 10;
        container.m_nPosY = 5;
        TestElement* a = container.add(make("a", V2ORLayoutElement::Leaf, 20, 6));
        TestElement* b = container.add(make("b", V2ORLayoutElement::Leaf, 30, 8));
        container.UpdateElements();
        const TestElement* children[] = {a, b};
        for (int i = 0; i < 2; ++i) {
            const V2OR::Rect box = {children[i]->m_nPosX, children[i]->m_nPosY, children[i]->m_nActualWidth,
                                    children[i]->m_nActualHeight};
            EXPECT_EQ(box, c.boxes[i]) << "type " << c.type << " child " << i;
            EXPECT_EQ(children[i]->m_pParent, &container);
        }
    }
}

TEST_F(LayoutTest, DrawRectanglesOfEveryContainerType)
{
    struct Case {
        Types type;
        V2OR::Rect rect;
        Lines draws;
    };
    // Paddings left 2, right 4, top 3, bottom 1; children 20 x 6, 30 x 8, 70 x 9.
    const Case cases[] = {
        {V2ORLayoutElement::LeftToRight, {10, 5, 109, 44},
         {"a draw 12 8 31 43", "b draw 32 8 61 43", "c draw 62 8 105 43"}},  // the last one cut at the padding
        // One column wider than each child; the stop test uses the right padding.
        {V2ORLayoutElement::RightToLeft, {10, 5, 109, 44},
         {"a draw 85 8 105 43", "b draw 55 8 85 43", "c draw -15 8 55 43"}},
        {V2ORLayoutElement::TopToBottom, {10, 5, 109, 24},
         {"a draw 12 8 105 13", "b draw 12 14 105 21", "c draw 12 22 105 23"}},
        {V2ORLayoutElement::Overlay, {10, 5, 109, 44},
         {"a draw 12 8 105 43", "b draw 12 8 105 43", "c draw 12 8 105 43"}},
    };
    for (const Case& c : cases) {
        TestElement container(m_journal, "box", c.type, 100, 40, 2, 4, 3, 1);
        container.add(make("a", V2ORLayoutElement::Leaf, 20, 6));
        container.add(make("b", V2ORLayoutElement::Leaf, 30, 8));
        container.add(make("c", V2ORLayoutElement::Leaf, 70, 9));
        container.add(make("d", V2ORLayoutElement::Leaf, 5, 5));  // past the end: not drawn
        m_journal.clear();
        container.DrawContainer(&m_device, c.rect);
        Lines draws = m_journal.with("");
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.front(), "box draw " + std::to_string(c.rect.left) + " " + std::to_string(c.rect.top) + " " +
                                     std::to_string(c.rect.right) + " " + std::to_string(c.rect.bottom));
        draws.erase(draws.begin());
        if (c.type == V2ORLayoutElement::Overlay)
            draws.pop_back();  // the overlay draws d as well
        EXPECT_EQ(draws, c.draws) << "type " << c.type;
    }

    // Nothing at all for an invalid rectangle or with drawing disabled.
    TestElement row(m_journal, "row", V2ORLayoutElement::LeftToRight, 100, 40);
    row.add(make("a", V2ORLayoutElement::Leaf, 20, 6));
    m_journal.clear();
    row.DrawContainer(&m_device, {10, 5, 9, 44});
    row.SetEnableDrawing(false);
    row.DrawContainer(&m_device, {10, 5, 109, 44});
    EXPECT_TRUE(m_journal.lines.empty());
}

TEST_F(LayoutTest, FlexibleChildrenShareTheFreeSpace)
{
    struct Child {
        bool flexible;
        int size;  // requested
        double weight = 1.0;
        int flexMin = -1, flexMax = -1;
    };
    struct Case {
        const char* what;
        Types type;
        int containerSize;  // actual width (rows) or height (column)
        std::vector<Child> children;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {"101 px in halves", V2ORLayoutElement::LeftToRight, 121, {{false, 20}, {true, 0}, {true, 0}}, {20, 50, 51}},
        {"a minimum raises the first share", V2ORLayoutElement::LeftToRight, 70,
         {{true, 0, 1.0, 40}, {true, 0}, {false, 10}}, {40, 20, 10}},
        {"a maximum lowers it", V2ORLayoutElement::RightToLeft, 110, {{true, 0, 1.0, -1, 20}, {true, 0}}, {20, 90}},
        {"weights", V2ORLayoutElement::LeftToRight, 100, {{true, 0, 1.0}, {true, 0, 3.0}}, {25, 75}},
        {"truncated shares", V2ORLayoutElement::LeftToRight, 10, {{true, 0}, {true, 0}, {true, 0}}, {3, 3, 4}},
        {"all weights 0 share nothing", V2ORLayoutElement::LeftToRight, 100,
         {{true, 7, 0.0}, {true, 9, 0.0}}, {7, 9}},
        {"nothing free", V2ORLayoutElement::LeftToRight, 10, {{false, 30}, {true, 5}}, {30, 0}},
        // A column keeps its vertical paddings (10 and 10) in the free space.
        {"column", V2ORLayoutElement::TopToBottom, 100, {{false, 30}, {true, 0}}, {30, 70}},
    };
    for (const Case& c : cases) {
        TestElement container(m_journal, "box", c.type, 200, 200, 0, 0, 10, 10);
        const bool vertical = c.type == V2ORLayoutElement::TopToBottom;
        std::vector<V2ORLayoutElement*> children;
        for (const Child& child : c.children) {
            V2ORLayoutElement* element = container.add(make("child", V2ORLayoutElement::Leaf, vertical ? 5 : child.size,
                                                            vertical ? child.size : 5));
            element->m_bFlexible = child.flexible;
            element->m_dWeight = child.weight;
            element->m_nFlexMin = child.flexMin;
            element->m_nFlexMax = child.flexMax;
            children.push_back(element);
        }
        (vertical ? container.m_nActualHeight : container.m_nActualWidth) = c.containerSize;
        container.UpdateFlexibleElements();
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(vertical ? children[i]->m_nHeight : children[i]->m_nWidth, c.sizes[i]) << c.what << " " << i;
            if (c.children[i].flexible && c.children[i].weight != 0.0) {
                EXPECT_EQ(vertical ? children[i]->m_nActualHeight : children[i]->m_nActualWidth, c.sizes[i]);
            }
        }
    }
}

TEST_F(LayoutTest, SpacersPushSiblingsApart)
{
    TestElement row(m_journal, "row", V2ORLayoutElement::LeftToRight, 121, 10);
    row.m_nActualWidth = 121;
    row.m_nActualHeight = 10;
    TestElement* left = row.add(make("left", V2ORLayoutElement::Leaf, 10, 10));
    auto* spacer = row.add(new V2ORSpacer(nullptr, 0, 0));
    spacer->m_bFlexible = true;
    TestElement* right = row.add(make("right", V2ORLayoutElement::Leaf, 10, 10));
    row.UpdateFlexibleElements();
    row.UpdateElements();
    EXPECT_EQ(spacer->m_nActualWidth, 101);
    EXPECT_EQ(left->m_nPosX, 0);
    EXPECT_EQ(right->m_nPosX, 111);
    spacer->ResizeToContent();
    EXPECT_EQ(spacer->m_nWidth, 101);  // a spacer keeps its size
}

TEST_F(LayoutTest, ResizeToContent)
{
    struct Case {
        Types type;
        int width, height;  // expected requested size
    };
    // Paddings 1, 2, 3, 4; children 10 x 5, 20 x 8 (flexible), 30 x 6; minimum width 40.
    const Case cases[] = {
        {V2ORLayoutElement::LeftToRight, std::max(1 + 40 + 2, 40), 8 + 3 + 4},
        {V2ORLayoutElement::RightToLeft, 43, 15},
        {V2ORLayoutElement::TopToBottom, 40, 5 + 6 + 3 + 4},  // 1 + 30 + 2 is below the minimum
        {V2ORLayoutElement::Overlay, 40, 8 + 3 + 4},
    };
    for (const Case& c : cases) {
        TestElement container(m_journal, "box", c.type, 70, 70, 1, 2, 3, 4);
        container.m_nMinWidth = 40;
        container.add(make("a", V2ORLayoutElement::Leaf, 10, 5));
        container.add(make("b", V2ORLayoutElement::Leaf, 20, 8))->m_bFlexible = true;
        container.add(make("c", V2ORLayoutElement::Leaf, 30, 6));
        container.add(make("ghost", V2ORLayoutElement::Leaf, 500, 500))->SetGhostElement(true);
        container.m_nActualWidth = container.m_nActualHeight = 0;
        container.ResizeToContent();
        EXPECT_EQ(container.m_nWidth, c.width) << "type " << c.type;
        EXPECT_EQ(container.m_nHeight, c.height) << "type " << c.type;
        EXPECT_EQ(container.m_nActualWidth, 0);  // only the requested size changes
    }
    TestElement leaf(m_journal, "leaf", V2ORLayoutElement::Leaf, 7, 9, 1, 1, 1, 1);
    leaf.ResizeToContent();
    EXPECT_EQ(leaf.m_nWidth, 7);
    EXPECT_EQ(leaf.m_nHeight, 9);
}

TEST_F(LayoutTest, GhostsTakeNoPartButAreTicked)
{
    V2ORElementQueue queue;
    TestElement row(m_journal, "row", V2ORLayoutElement::LeftToRight, 100, 20);
    row.m_pMessageQueue = &queue;
    row.m_nActualWidth = 100;
    row.m_nActualHeight = 20;
    TestElement* a = row.add(make("a", V2ORLayoutElement::Leaf, 10, 20));
    TestElement* ghost = row.add(make("ghost", V2ORLayoutElement::Leaf, 30, 20));
    TestElement* b = row.add(make("b", V2ORLayoutElement::Leaf, 10, 20));
    ghost->SetGhostElement(true);
    ghost->m_nPosX = -7;
    row.UpdateElements();
    EXPECT_EQ(b->m_nPosX, 10);  // placed as if the ghost were not there
    EXPECT_EQ(ghost->m_nPosX, -7);

    m_journal.clear();
    row.DrawContainer(&m_device, {0, 0, 99, 19});
    EXPECT_EQ(m_journal.with("ghost").size(), 0u);
    EXPECT_EQ(m_journal.with("b draw"), (Lines{"b draw 10 0 19 19"}));

    row.MouseEvent(UserEventLButtonDown, 1, 15, 5);
    EXPECT_EQ(widgets_test::TakeMessages(queue), (Lines{"b 1 1 5 5", "row 1 1 15 5"}));

    ghost->m_bFlexible = a->m_bFlexible = true;
    row.UpdateFlexibleElements();
    EXPECT_EQ(a->m_nWidth, 90);  // the ghost's weight and width do not count
    EXPECT_EQ(ghost->m_nWidth, 30);

    row.CallConstantTimer();
    EXPECT_EQ(widgets_test::TakeMessages(queue), (Lines{"row 7 0 0 0", "a 7 0 0 0", "ghost 7 0 0 0", "b 7 0 0 0"}));
}

TEST_F(LayoutTest, VerticallyScrollableContentIsDrawnOffScreenAndBlended)
{
    TestElement column(m_journal, "column", V2ORLayoutElement::TopToBottom, 40, 50);
    column.SetScrollableV(true);
    column.SetVirtualSize(40, 200);
    column.m_nActualWidth = 40;
    column.m_nActualHeight = 50;
    for (int i = 0; i < 3; ++i)
        column.add(make("strip" + std::to_string(i), V2ORLayoutElement::Leaf, 40, 20));
    column.SetVScrollOffset(30);
    m_journal.clear();
    column.DrawContainer(&m_device, {10, 10, 50, 60});
    EXPECT_EQ(m_journal.lines, (Lines{"column content", "column draw 0 0 40 200", "strip0 draw 0 0 40 19",
                                      "strip1 draw 0 20 40 39", "strip2 draw 0 40 40 59",
                                      "column blend 10 10 40 50 from 0 30 40 50"}));
}

}  // namespace
