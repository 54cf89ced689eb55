// Refused elements: a type outside 0-4, a negative width or height throws the texts
// below (in this order of checks) and deletes the half, which is never initialised.
// Calls against the tree's contract stop a debug build.
#include <gtest/gtest.h>

#include <cwchar>

#include "test_elements.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingElementHalf;
using widgets_test::TestElement;

// A bare element with no-op drawing, so only the base constructor and its checks run; the 1, 2, 3,
// 4 and 9 after the size come back below as cursor 2, cursor 3 and id 9.
class Plain : public V2ORLayoutElement {
public:
    Plain(int type, int width, int height, V2ORLayoutElementPrivate* impl)
        : V2ORLayoutElement(nullptr, static_cast<Types>(type), width, height, 1, 2, 3, 4, 9, nullptr, impl)
    {
    }
    void DrawSelfBackground(V2ORDevice*, V2OR::Rect) override {}
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
};

TEST(ElementConstruction, RefusedElementsThrowAndDeleteTheirHalf)
{
    // A check is reached only if the earlier ones pass: type 5 with negative sizes still reports
    // the type, and width 0 with height -1 reports the height, so a zero width is allowed.
    const struct {
        int type, width, height;
        const wchar_t* error;
    } cases[] = {
        {5, -1, -1, L"Unknown GUI element type"},
        {-1, 10, 10, L"Unknown GUI element type"},
        {1, -1, -1, L"Negative width not allowed for layout element"},
        {4, 0, -1, L"Negative height not allowed for layout element"},
    };
    for (const auto& c : cases) {
        Journal journal;
        bool destroyed = false;
        // The test never deletes the half, so `destroyed` can only turn true through the failed
        // construction.
        auto* half = new RecordingElementHalf(journal, "half", &destroyed);
        const wchar_t* thrown = nullptr;
        try {
            Plain element(c.type, c.width, c.height, half);
        } catch (const wchar_t* error) {
            thrown = error;
        }
        ASSERT_NE(thrown, nullptr) << c.type;
        EXPECT_STREQ(thrown, c.error);
        EXPECT_TRUE(destroyed);
    }
}

TEST(ElementConstruction, FieldsStartAsTheLayoutExpects)
{
    Journal journal;
    bool destroyed = false;
    auto* half = new RecordingElementHalf(journal, "half", &destroyed);
    {
        // Width 0 gives automatic width, while height 30 stays fixed.
        Plain row(2, 0, 30, half);
        EXPECT_EQ(half->getElement(), &row);
        EXPECT_EQ(row.getImpl(), half);
        EXPECT_EQ(row.m_nCursorX, 2);  // right to left: the right padding
        EXPECT_EQ(row.m_nCursorY, 3);
        EXPECT_TRUE(row.m_bAutoWidth);
        EXPECT_FALSE(row.m_bAutoHeight);
        EXPECT_EQ(row.m_nActualWidth, 0);
        EXPECT_EQ(row.m_nID, 9u);
        EXPECT_TRUE(row.m_bPassive);
        EXPECT_EQ(row.m_dWeight, 1.0);
        EXPECT_EQ(row.m_nFlexMin, -1);
        EXPECT_EQ(row.GetClassType(), 0);
        for (bool stop : row.m_bStopPropagation)
            EXPECT_FALSE(stop);
    }
    // Leaving the block destroys the row, which must destroy its half.
    EXPECT_TRUE(destroyed);
}

#ifndef NDEBUG
TEST(ElementConstructionDeathTest, ContractViolationsStopDebugBuilds)
{
    Journal journal;
    TestElement leaf(journal, "leaf", V2ORLayoutElement::Leaf, 10, 10);
    // The statement runs in the death test's child process, so the child element made there never
    // exists in this one.
    EXPECT_DEATH(leaf.AddElement(new TestElement(journal, "child", V2ORLayoutElement::Leaf, 1, 1)),
                 "AddElement on a leaf");
    TestElement odd(journal, "odd", V2ORLayoutElement::LeftToRight, 10, 10);
    odd.m_eType = static_cast<V2ORLayoutElement::Types>(7);
    EXPECT_DEATH(odd.UpdateFlexibleElements(), "unknown type");
    // Pushing into m_children directly gets round AddElement's check to make a leaf with a child;
    // the stowaway is deleted and the list emptied by hand afterwards.
    leaf.m_children.push_back(new TestElement(journal, "stowaway", V2ORLayoutElement::Leaf, 1, 1));
    EXPECT_DEATH(leaf.UpdateElements(), "leaf with children");
    delete leaf.m_children.front();
    leaf.m_children.clear();
}
#endif

}  // namespace
