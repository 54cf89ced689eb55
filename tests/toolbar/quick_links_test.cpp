// The quick-link control in the toolbar skin: the fourteen icons from the right with
// their tooltips and kinds, the row's minimum width, the explanatory tooltip of an empty
// row, and icons that report with their ids to the window's target.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/gui_loop.h"
#include "test_windows.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar_ui.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_window.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

using toolbar_test::ChildIds;
using toolbar_test::TitleOf;

// Builds toolbar 0 through ToolbarUi, sends every event of its window to the recording target, and
// looks up the quick-link control as element 13 of that window.
class QuickLinksTest : public testing::Test, protected toolbar_test::ToolbarUi {
protected:
    QuickLinksTest()
    {
        window.reset(toolbar(0));
        window->SetExternalMessageTarget(&target);
        // The cast leaves links null when element 13 is missing or is not a quick-link control;
        // the first test asserts on that before using it.
        links = dynamic_cast<V2ORQuickLinks*>(window->GetElementControlByID(13));
    }
    // Searches only the control's icon row, not the whole window; the result is null for an id
    // that is absent or is not a button.
    V2ORButton* icon(unsigned id) { return dynamic_cast<V2ORButton*>(links->m_pIconRow->GetElementControlByID(id)); }
    void click(const V2ORLayoutElement* element) { toolbar_test::Click(window.get(), element); }
    // The codes of the element's events but its moves, emptying the record.
    std::vector<unsigned> eventsOf(unsigned id)
    {
        std::vector<unsigned> events;
        for (const std::string& line : target.take()) {
            unsigned sender = 0, event = 0;
            if (std::sscanf(line.c_str(), "%u %u", &sender, &event) == 2 && sender == id && event != 16)
                events.push_back(event);
        }
        return events;
    }

    widgets_test::RecordingTarget target;
    std::unique_ptr<V2ORLayoutWindow> window;
    V2ORQuickLinks* links = nullptr;
};

TEST_F(QuickLinksTest, FourteenIconsFromTheRightWithTheirTooltipsAndKinds)
{
    ASSERT_NE(links, nullptr);
    // One entry per icon: its id, the image it must show, whether it toggles, and its tooltip
    // message, listed from the right (18 stands next to the menu button); 36 comes before 35 in
    // this order.
    const struct {
        unsigned id;
        unsigned image;
        bool toggle;
        int tooltip;
    } icons[] = {
        {18, 10344, true, 58}, {19, 10341, true, 228}, {20, 10350, true, 81}, {22, 227, true, 140},
        {23, 10356, true, 7},  {25, 10349, true, 251}, {29, 10342, false, 13}, {30, 10345, true, 19},
        {31, 10353, true, 87}, {32, 10348, true, 183}, {33, 10357, true, 51},  {36, 10351, true, 184},
        {35, 10352, false, 393}, {37, 10355, true, 15},
    };
    std::vector<unsigned> expected;
    int width = 0;
    for (const auto& c : icons) {
        // ChildIds is expected to give each child's id followed by 0, so fourteen icons make a
        // list of 28 numbers.
        expected.insert(expected.end(), {c.id, 0});
        V2ORButton* button = icon(c.id);
        ASSERT_NE(button, nullptr) << c.id;
        EXPECT_TRUE(shows(button->m_pProperties->pImage[0], c.image)) << c.id;
        EXPECT_EQ(button->m_pProperties->bToggle, c.toggle) << c.id;
        EXPECT_EQ(TitleOf(button->m_pToolTip), message(c.tooltip)) << c.id;
        EXPECT_EQ(button->m_nWidth, button->m_pProperties->pImage[0]->GetWidth());
        // Each icon adds its image width plus 2 of spacing, so the fourteen icons add 28 beyond
        // their images.
        width += button->m_nWidth + 2;
    }
    EXPECT_EQ(ChildIds(links->m_pIconRow), expected);
    // The row holds them all between its paddings; the menu button stands at the right.
    EXPECT_EQ(links->m_pIconRow->m_nWidth, 7 + width + 7);
    EXPECT_EQ(links->m_nWidth, links->m_pIconRow->m_nWidth + 20);
    EXPECT_EQ(links->m_pMenuButton->m_nID, 11u);
    // The menu button's right edge meets the control's right edge, and icon 18 ends 7 pixels
    // before the menu button, so the row fills from the right.
    EXPECT_EQ(links->m_pMenuButton->m_nPosX + 20, links->m_nPosX + links->m_nActualWidth);
    EXPECT_EQ(icon(18)->m_nPosX + icon(18)->m_nWidth, links->m_pMenuButton->m_nPosX - 7);
    EXPECT_LT(icon(37)->m_nPosX, icon(18)->m_nPosX);
    EXPECT_EQ(TitleOf(links->m_pMenuButton->m_pToolTip), message(290));
    EXPECT_EQ(links->m_pMenuButton->m_pToolTip->m_text, message(322));
}

TEST_F(QuickLinksTest, EmptyRowExplainsItselfAndOneIconKeepsTheMinimumWidth)
{
    links->DeleteElements();
    EXPECT_TRUE(links->m_pIconRow->m_children.empty());
    ASSERT_NE(links->m_pIconRow->m_pToolTip, nullptr);
    EXPECT_EQ(TitleOf(links->m_pIconRow->m_pToolTip), message(290));
    EXPECT_EQ(links->m_pIconRow->m_pToolTip->m_text, message(151));

    auto* button = new V2ORButton(&data);
    skins->AddSkin(button, 19, 10342, nullptr, nullptr);
    button->m_nID = 29;
    links->AddElement(button);
    // Adding an icon removes the tooltip that the empty row showed.
    EXPECT_EQ(links->m_pIconRow->m_pToolTip, nullptr);
    // 86 is the row's minimum width, kept with a single icon; the control is that plus 20 for the
    // menu button, 106.
    EXPECT_EQ(links->m_pIconRow->m_nWidth, 86);
    EXPECT_EQ(links->m_nWidth, 106);
    // The toolbar made room: the control is laid out at its new width.
    EXPECT_EQ(links->m_nActualWidth, 106);
    EXPECT_EQ(links->m_pIconRow->m_nActualWidth, 86);
}

TEST_F(QuickLinksTest, IconsReportToTheWindowsTargetWithTheirIds)
{
    // The loop runs for 50 ms after the redraw so that pending window events are delivered; take()
    // then discards them, and only the clicks' events are compared.
    window->Redraw(true);
    km_test::RunLoopFor(50);
    target.take();
    click(icon(18));
    EXPECT_EQ(eventsOf(18), (std::vector<unsigned>{12, 18, 0, 19}));
    click(icon(18));
    // A second click on the same toggle icon reports no 12, and 1 where the first click reported
    // 0.
    EXPECT_EQ(eventsOf(18), (std::vector<unsigned>{18, 1, 19}));
    click(icon(29));
    // Icon 29 is not a toggle, and its single click reports the codes 1 and 2 after the 19 that
    // the toggle icon reported.
    EXPECT_EQ(eventsOf(29), (std::vector<unsigned>{12, 18, 0, 19, 1, 2}));
    click(links->m_pMenuButton);
    EXPECT_EQ(eventsOf(11), (std::vector<unsigned>{12, 18, 0, 19}));
}

}  // namespace
