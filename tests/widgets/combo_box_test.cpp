// The combo box in a window driven through a recording half, its drop-down list in popups
// with recording halves: opening and choosing, the list built anew from the same entries,
// the field's display, free text and the empty field, unknown positions and ids, removal
// with renumbering, and a combo deleted with its list open.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "test_windows.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_combo_box.h"
#include "widgets/v2or_combo_box_elements.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingPopupHalf;
using widgets_test::RecordingTarget;
using widgets_test::TestWindow;
using widgets_test::Words;
using Lines = std::vector<std::string>;

constexpr unsigned kComboID = 50;
constexpr unsigned kArrowImage = 218;

// The drop-down lists made so far, and which of them are gone (index 1 up).
struct DropDowns {
    int made = 0;
    std::array<bool, 8> destroyed{};
};

// A combo that journals "combo hears <id> <event>" for what its button and entries report,
// and whose drop-down lists get recording halves "drop1", "drop2", ...
class TestCombo : public V2ORComboBox {
public:
    TestCombo(V2ORInstanceGlobalData* data, Journal& journal, DropDowns& lists, int width,
              IG2UIControlCommandTarget* target)
        : V2ORComboBox(data, width, 22, kArrowImage, 9, 9, 9, 9, static_cast<int>(kComboID), target, nullptr),
          m_journal(journal),
          m_lists(lists)
    {
    }
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override
    {
        m_journal.add("combo hears " + Words({id, event}));
        return V2ORComboBox::ControlEventHandler(id, event, a, b);
    }

protected:
    V2ORLayoutPopupWindowPrivate* CreateDropDownImpl() override
    {
        const int made = ++m_lists.made;
        return new RecordingPopupHalf(m_journal, "drop" + std::to_string(made), &m_lists.destroyed[made]);
    }

private:
    Journal& m_journal;
    DropDowns& m_lists;
};

class ComboBoxTest : public testing::Test {
protected:
    ComboBoxTest()
    {
        m_window = new TestWindow(m_data, m_journal, "win", TestWindow::Placement(200, 22), 1000, 1000);
        m_combo = m_window->add(new TestCombo(m_data, m_journal, m_lists, 120, &m_target));
        m_combo->AddTextElement(L"20%", 20, 200);
        m_combo->AddTextElement(L"150%", 150, 1500);
        m_combo->AddTextElement(L"200%", 200, 2000);
        m_combo->SetSelectedNr(0);
        m_window->Redraw(true);
        m_journal.clear();
    }
    ~ComboBoxTest() override { delete m_data; }

    // A click on the field, left of the button.
    void clickField()
    {
        m_window->PrivMouseLeftButtonDownEvent(1, 20, 10);
        m_window->process();
        m_window->PrivMouseLeftButtonUpEvent(1, 20, 10);
        m_window->process();
    }
    // A press on the list's entry at the position, through the popup.
    void pressEntry(int position)
    {
        V2ORLayoutPopupWindow* list = m_combo->m_pDropDown;
        ASSERT_NE(list, nullptr);
        int y = list->m_nPaddingTop + 1;
        for (int i = 0; i < position; ++i)
            y += m_combo->m_entries[static_cast<size_t>(i)]->m_nHeight;
        list->PrivMouseLeftButtonDownEvent(1, 10, y);
        static_cast<RecordingPopupHalf*>(list->getWindowImpl())->processMessageQueue();
    }
    // The combo's own events to its target ("9 0 0"), the others dropped.
    Lines comboEvents()
    {
        Lines kept;
        const std::string prefix = std::to_string(kComboID) + " ";
        for (const std::string& line : m_target.take())
            if (line.starts_with(prefix))
                kept.push_back(line.substr(prefix.size()));
        return kept;
    }
    std::wstring shown() const { return m_combo->m_pDisplay ? m_combo->m_pDisplay->m_text : L"(none)"; }
    bool listOpen() const { return m_combo->m_pDropDown && m_combo->m_pDropDown->IsOpen(); }

    Journal m_journal;
    DropDowns m_lists;
    RecordingTarget m_target;
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;
    TestWindow* m_window;  // the context deletes it
    TestCombo* m_combo;
};

TEST_F(ComboBoxTest, FieldHoldsTheButtonAtTheRightAndTheDisplayInTheRest)
{
    EXPECT_FALSE(m_combo->m_bPassive);
    EXPECT_EQ(m_combo->m_nPaddingLeft, 4);
    EXPECT_EQ(m_combo->m_nPaddingRight + m_combo->m_nPaddingTop + m_combo->m_nPaddingBottom, 3);
    ASSERT_EQ(m_combo->m_children.size(), 2u);
    V2ORButton* button = m_combo->m_pDropDownButton;
    EXPECT_EQ(m_combo->m_children.front(), button);
    EXPECT_EQ(button->m_nID, 0u);
    EXPECT_EQ(button->m_nActualWidth, 10);
    EXPECT_EQ(button->m_nActualHeight, 20);
    EXPECT_EQ(button->m_nPosX, m_combo->m_nPosX + 120 - 1 - 10);
    EXPECT_EQ(m_combo->m_children.back(), m_combo->m_pDisplay);
    EXPECT_EQ(m_combo->m_pDisplay->m_nActualWidth, 120 - 4 - 1 - 10);
    EXPECT_EQ(m_combo->m_pDisplay->m_nPosX, m_combo->m_nPosX + 4);
    EXPECT_NE(m_combo->m_pDisplay->m_pTextImage, nullptr);
    EXPECT_EQ(shown(), L"20%");
}

TEST_F(ComboBoxTest, ChoosingAnEntryReportsItsNumbersClosesTheListAndReleasesTheButton)
{
    clickField();
    EXPECT_EQ(comboEvents(), Lines{"9 0 0"});
    ASSERT_TRUE(listOpen());
    EXPECT_TRUE(m_combo->m_pDropDownButton->m_bPushed);
    V2ORLayoutPopupWindow* list = m_combo->m_pDropDown;
    EXPECT_EQ(list->m_placement[0], 2);
    EXPECT_EQ(list->m_placement[8], 1);  // right-anchored
    EXPECT_EQ(list->m_placement[1], 120);  // the field's width: wider than every entry
    int height = 10;
    for (auto* entry : m_combo->m_entries)
        height += entry->m_nHeight;
    EXPECT_EQ(list->m_placement[2], height);
    EXPECT_EQ(std::vector<V2ORLayoutElement*>(list->m_children.begin(), list->m_children.end()),
              std::vector<V2ORLayoutElement*>(m_combo->m_entries.begin(), m_combo->m_entries.end()));

    m_journal.clear();
    pressEntry(1);
    EXPECT_EQ(comboEvents(), Lines{"8 150 1500"});
    EXPECT_EQ(m_journal.with("win redraw").size(), 1u);  // the field's window shows the choice
    EXPECT_EQ(m_journal.with("combo hears"), Lines{"combo hears 2 0"});  // no 0 or 1 of the button
    EXPECT_FALSE(m_combo->m_pDropDownButton->m_bPushed);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(shown(), L"150%");
}

TEST_F(ComboBoxTest, SecondClickClosesAndTheNextOpeningBuildsANewListOfTheSameEntries)
{
    clickField();
    V2ORLayoutPopupWindow* first = m_combo->m_pDropDown;
    clickField();  // the toggle's release
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(m_combo->m_pDropDown, first);  // kept until the next opening
    EXPECT_FALSE(m_lists.destroyed[1]);
    clickField();
    EXPECT_TRUE(m_lists.destroyed[1]);
    ASSERT_TRUE(listOpen());
    EXPECT_EQ(m_lists.made, 2);
    EXPECT_EQ(m_combo->m_pDropDown->m_children.front(), m_combo->m_entries.front());
    EXPECT_EQ(comboEvents(), (Lines{"9 0 0", "9 0 0"}));
}

TEST_F(ComboBoxTest, EmptyFieldFreeTextAndListedIds)
{
    clickField();
    m_combo->SetSelectedID(-1);
    EXPECT_EQ(shown(), L"");
    EXPECT_TRUE(listOpen());
    EXPECT_TRUE(m_combo->m_pDropDownButton->m_bPushed);

    m_combo->SetText(L"175%");
    EXPECT_EQ(shown(), L"175%");
    ASSERT_NE(m_combo->m_pTextEntry, nullptr);
    EXPECT_EQ(m_combo->m_pTextEntry->m_nItem, 1000);
    m_combo->SetSelectedID(200);
    EXPECT_EQ(shown(), L"200%");
    EXPECT_FALSE(listOpen());
    EXPECT_NE(m_combo->m_pTextEntry, nullptr);  // stays until the next SetText
    EXPECT_EQ(m_combo->m_children.size(), 2u);
    EXPECT_TRUE(comboEvents().size() == 1);  // the opening only: no 8 for a selection by call
}

TEST_F(ComboBoxTest, UnknownPositionsAndIdsChangeNothing)
{
    int id = 7, value = 7;
    EXPECT_FALSE(m_combo->GetTextElement(3, nullptr, &id, &value));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(m_combo->GetTextElement(2, nullptr, &id, &value));
    EXPECT_EQ(id, 200);
    EXPECT_EQ(value, 2000);

    V2ORComboBoxStatic* display = m_combo->m_pDisplay;
    for (int position : {3, -1, 100})
        m_combo->SetSelectedNr(position);
    m_combo->SetSelectedID(77);
    EXPECT_EQ(m_combo->m_pDisplay, display);
    EXPECT_EQ(m_combo->m_itemIds.size(), 3u);
    EXPECT_EQ(m_combo->m_itemValues.size(), 3u);
    EXPECT_FALSE(m_combo->RemoveElementAtPos(3));
    EXPECT_FALSE(m_combo->RemoveElementByID(77));
}

TEST_F(ComboBoxTest, RemovedEntryRenumbersTheOnesAfterIt)
{
    clickField();  // removed while the list shows it
    EXPECT_TRUE(m_combo->RemoveElementByID(20));
    ASSERT_EQ(m_combo->m_entries.size(), 2u);
    EXPECT_EQ(m_combo->m_pDropDown->m_children.size(), 2u);
    EXPECT_EQ(m_combo->m_entries[1]->m_nItem, 2);
    EXPECT_EQ(m_combo->m_itemIds, (std::map<int, int>{{0, 150}, {1, 200}}));
    comboEvents();
    pressEntry(1);
    EXPECT_EQ(comboEvents(), Lines{"8 200 2000"});
    EXPECT_EQ(shown(), L"200%");

    m_combo->RemoveAllElements();
    EXPECT_TRUE(m_combo->m_entries.empty());
    EXPECT_EQ(m_combo->m_pDropDown, nullptr);
    EXPECT_EQ(m_combo->m_pDisplay->m_pTextImage, nullptr);
    clickField();  // an empty list opens
    EXPECT_TRUE(listOpen());
}

TEST_F(ComboBoxTest, ComboNoWiderThanItsButtonShowsNoDisplay)
{
    auto* narrow = m_window->add(new TestCombo(m_data, m_journal, m_lists, 10, &m_target));
    narrow->AddTextElement(L"100%", 100, 1);
    narrow->SetSelectedNr(0);
    narrow->SetText(L"90%");
    ASSERT_EQ(narrow->m_children.size(), 1u);
    EXPECT_EQ(narrow->m_children.front(), narrow->m_pDropDownButton);
    EXPECT_EQ(narrow->m_pDisplay->m_pParent, nullptr);
}

TEST_F(ComboBoxTest, ClosingWindowClosesTheListAndDeletingTheComboDeletesIt)
{
    clickField();
    m_combo->OnParentWindowClosing();
    EXPECT_FALSE(listOpen());
    EXPECT_FALSE(m_combo->m_pDropDownButton->m_bPushed);

    clickField();
    ASSERT_TRUE(listOpen());
    const size_t popups = m_data->GetPopupWindowList().size();
    delete m_window;  // the combo and its open list with it (ASan sees what is left)
    EXPECT_TRUE(m_lists.destroyed[2]);
    EXPECT_EQ(m_data->GetPopupWindowList().size(), popups - 1);
}

}  // namespace
