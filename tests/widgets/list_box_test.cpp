// The list box in a window driven through a recording half: its scroll bar appears at
// the first overflow with a thumb of the visible share, only the bar's moves scroll the
// column, and hits land on the entry under the scrolled column. The separator's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_surface.h"
#include "test_windows.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_separator.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_slider.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingTarget;
using widgets_test::TakeMessages;
using widgets_test::TestElement;
using widgets_test::TestWindow;
using Lines = std::vector<std::string>;

class ListBoxTest : public testing::Test {
protected:
    ListBoxTest()
    {
        m_window = new TestWindow(m_data, m_journal, "win", TestWindow::Placement(120, 100), 1000, 1000);
        m_list = m_window->add(new CG2UIListBox(m_data, nullptr, nullptr, 120, 100, 3, 3, 3, 3, 5, &m_target));
        m_window->Redraw(true);
    }
    ~ListBoxTest() override { delete m_data; }

    // Entries "e1", "e2", ... of 30 px.
    void addEntries(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string name = "e" + std::to_string(++m_entries);
            m_list->Add(new TestElement(m_journal, name, V2ORLayoutElement::Leaf, 97, 30));
        }
    }
    int offset() const { return m_list->m_pContent->m_nVScrollOffset; }

    Journal m_journal;
    RecordingTarget m_target;
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;
    TestWindow* m_window;  // the context deletes it
    CG2UIListBox* m_list;
    int m_entries = 0;
};

TEST_F(ListBoxTest, ScrollBarAppearsAtTheFirstOverflowWithTheVisibleShare)
{
    EXPECT_TRUE(m_list->IsEmpty());
    EXPECT_FALSE(m_list->m_bPassive);
    EXPECT_EQ(m_list->m_nPaddingLeft + m_list->m_nPaddingTop, 0);
    EXPECT_EQ(m_list->m_pContent->m_nActualWidth, 97);
    EXPECT_TRUE(m_list->m_pContent->m_bScrollableV);
    EXPECT_EQ(m_list->m_pScrollBar->m_nID, CG2UIListBox::kScrollBarID);
    addEntries(3);  // 90 of 100
    EXPECT_FALSE(m_list->IsEmpty());
    EXPECT_TRUE(m_list->m_pScrollBar->m_bGhost);
    EXPECT_EQ(m_list->m_pContent->m_nVirtualHeight, 100);

    addEntries(1);  // 120
    EXPECT_FALSE(m_list->m_pScrollBar->m_bGhost);
    EXPECT_EQ(m_list->m_pContent->m_nVirtualHeight, 120);
    V2ORSlider* bar = m_list->m_pScrollBar;
    EXPECT_EQ(bar->m_nPosX, 97);
    EXPECT_EQ(bar->m_nActualHeight, 100);
    const int track = 100 - bar->m_pMinEndImage->GetHeight() - bar->m_pMaxEndImage->GetHeight();
    EXPECT_EQ(bar->m_nTrackLengthY, track);
    EXPECT_EQ(bar->m_nThumbLength, track * (100 * 100 / 121) / 100);

    addEntries(16);  // 600: the share is below 20 px
    EXPECT_EQ(m_list->m_pContent->m_nVirtualHeight, 600);
    EXPECT_EQ(bar->m_nThumbLength, 20);
    bar->m_nThumbLength = 33;
    m_list->Refresh();
    EXPECT_EQ(bar->m_nThumbLength, 20);
}

TEST_F(ListBoxTest, OnlyTheBarsMovesScrollTheColumn)
{
    addEntries(20);
    m_list->ControlEventHandler(CG2UIListBox::kScrollBarID, ControlEventSliderReleased, 100, 0);
    m_list->ControlEventHandler(7, ControlEventSliderMoved, 100, 0);
    EXPECT_EQ(offset(), 0);
    m_list->ControlEventHandler(CG2UIListBox::kScrollBarID, ControlEventSliderMoved, 100, 0);
    EXPECT_EQ(offset(), 600 - 100 + 1);
    m_list->ControlEventHandler(CG2UIListBox::kScrollBarID, ControlEventSliderMoved, 50, 0);
    EXPECT_EQ(offset(), 250);  // 250.5 truncated

    // A press at the top of the window lands on the entry under the scrolled column.
    m_list->ControlEventHandler(CG2UIListBox::kScrollBarID, ControlEventSliderMoved, 100, 0);
    m_window->PrivMouseLeftButtonDownEvent(1, 10, 10);
    const Lines hits = TakeMessages(*m_window->m_pMessageQueue);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front(), "e18 1 1 10 1");  // content y 511

    // The bar's own Scroll reaches the list through event 6; the list's target hears
    // nothing of it.
    m_journal.clear();
    m_list->m_pScrollBar->SetSliderPosition(0);
    m_list->m_pScrollBar->Scroll(10);
    EXPECT_EQ(offset(), 50);
    EXPECT_EQ(m_journal.with("win redraw").size(), 1u);
    EXPECT_TRUE(m_target.take().empty());
}

TEST_F(ListBoxTest, DeletedElementsLeaveAnEmptyListThatTakesNothing)
{
    addEntries(2);
    m_list->DeleteElements();
    EXPECT_TRUE(m_list->IsEmpty());
    EXPECT_EQ(m_list->m_pContent, nullptr);
    addEntries(1);  // deleted at once (ASan would see a leak)
    m_list->OnScroll(50, 0);
    m_list->Refresh();
    EXPECT_TRUE(m_list->IsEmpty());
}

TEST(Separator, DrawsItsLineInsideThePaddingsAtTheImagesHeight)
{
    V2ORInstanceGlobalData data;
    widgets_test::DrawingSurface surface(400, 40);
    surface.fill(0xFF00FF);  // a colour the etched line does not have
    V2ORSeparator separator(&data, 300, 5, -5, 5, 0, 0);  // as the notification history builds it
    EXPECT_EQ(separator.m_nID, 0u);
    EXPECT_EQ(separator.m_pImage, nullptr);
    separator.m_nActualWidth = 300;
    separator.m_nActualHeight = 5;
    separator.DrawContainer(surface.device(), {20, 10, 319, 14});
    ASSERT_NE(separator.m_pImage, nullptr);
    const int height = separator.m_pImage->GetHeight();
    EXPECT_GT(height, 0);
    EXPECT_TRUE(widgets_test::SameRect(surface.read()->inkBox(0xFF00FF), {15, 10, 300, height}));
}

}  // namespace
