// The toolbar's sub-panels by ticks (each call of OnConstantTimer one 25 ms tick): a
// nested panel opens on the fourth step after its entry is entered, a second entry
// closes the first one's panel and opens its own, a leave before then opens nothing, and
// a panel that would pass the monitor's edge opens to the left. Entries without a panel;
// the popup menu's growth, its one layout for a list of items (an open menu's at the loop's
// next turn) and their shared radio group; the colour quick buttons' widening; the
// background's pixels.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/gui_loop.h"
#include "test_windows.h"
#include "toolbar/gtk/v2or_sub_panel2_private.h"
#include "toolbar/sub_panel_background.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar_ui.h"
#include "widgets/png_image.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_font.h"
#include "widgets/v2or_text_image.h"
#include "window_test_support.h"

namespace {

using toolbar_test::ToolbarUi;
using widgets_test::RecordingTarget;

// A half whose monitor ends `room` pixels right of the point asked about.
class NarrowMonitorHalf : public V2ORSubPanel2Private {
public:
    explicit NarrowMonitorHalf(int room) : m_room(room) {}
    bool PointOnMonitor(int& x, int&, int& monitorWidth) override
    {
        monitorWidth = x + m_room;
        return true;
    }

private:
    int m_room;
};

class SubPanelTest : public testing::Test, protected ToolbarUi {
protected:
    SubPanelTest() : ToolbarUi(600, 400) {}
    ~SubPanelTest() override
    {
        for (V2ORSubPanel2* panel : {nested[1], nested[0], main})
            delete panel;
    }

    // The main panel, opened, with entries A and B opening their nested panels; `half`
    // stands in for the main panel's GTK half when given.
    void build(V2ORSubPanel2Private* half = nullptr)
    {
        for (V2ORSubPanel2*& panel : nested) {
            panel = new V2ORSubPanel2(&data, L"Nested", 120, 60, &target, nullptr);
            panel->AddCheckButton(L"Entry", 70, false, false, true, nullptr, nullptr);
            panel->ResizeToContent();
        }
        main = new V2ORSubPanel2(&data, L"Main", 150, 80, &target, half);
        main->AddSubMenu(L"A", nested[0]);
        main->AddSubMenu(L"B", nested[1]);
        main->ResizeToContent();
        main->Open(0, 0);
        target.take();
    }
    void event(unsigned id, unsigned event) { main->ControlEventHandler(id, event, 0, 0); }
    // The events of the entries that reached the target (the windows' own left out).
    std::vector<std::string> entryEvents()
    {
        std::vector<std::string> events;
        for (const std::string& line : target.take())
            if (line.rfind("0 ", 0) != 0)
                events.push_back(line);
        return events;
    }
    // One tick of every panel.
    void tick()
    {
        for (V2ORSubPanel2* panel : {main, nested[0], nested[1]})
            panel->OnConstantTimer();
    }
    // Ticks until `done` holds (the tick's number) or `most` passed (0).
    template <typename Done>
    int ticksUntil(Done done, int most = 40)
    {
        for (int n = 1; n <= most; ++n) {
            tick();
            if (done())
                return n;
        }
        return 0;
    }

    static constexpr unsigned kEntryA = V2ORSubPanel2::kFirstSubMenuId, kEntryB = kEntryA + 1;
    RecordingTarget target;
    V2ORSubPanel2* main = nullptr;
    V2ORSubPanel2* nested[2] = {};
};

TEST_F(SubPanelTest, HoveringASecondEntryClosesTheFirstPanelAndOpensItsOwnOnTheFourthStep)
{
    build();
    event(kEntryA, ControlEventMouseEnter);
    // Steps on ticks 1, 5, 9 and 13: the fourth acts.
    EXPECT_EQ(ticksUntil([&] { return nested[0]->IsOpen(); }), 13);
    EXPECT_FALSE(nested[1]->IsOpen());
    EXPECT_EQ(nested[0]->m_nOpenX, main->m_nActualWidth + main->m_nPosX) << "to the right of the main panel";

    // Both count their steps in the phase their ticks had: the fourth comes on tick 16.
    event(kEntryB, ControlEventMouseEnter);
    for (int n = 1; n < 16; ++n) {
        tick();
        ASSERT_TRUE(nested[0]->IsOpen()) << n;
        ASSERT_FALSE(nested[1]->IsOpen()) << n;
    }
    tick();
    EXPECT_TRUE(nested[1]->IsOpen());
    EXPECT_FALSE(nested[0]->IsOpen());
    EXPECT_EQ(main->m_subMenus.size(), 2u);
    EXPECT_EQ(nested[0]->m_pParentPanel, main);
}

// A test lengthens the delay on the context: the nested panel opens on the step after that
// many.
TEST_F(SubPanelTest, TheContextsDelayStepsLengthenTheDelay)
{
    data.SetWidgetTimeouts({.subPanelDelaySteps = 10});
    build();
    event(kEntryA, ControlEventMouseEnter);
    EXPECT_EQ(ticksUntil([&] { return nested[0]->IsOpen(); }, 100), 41);
}

// A pointer that comes from outside straight onto an entry: the panel's own enter follows
// the entry's and keeps its panel's opening.
TEST_F(SubPanelTest, ThePanelsOwnEnterAfterAnEntrysKeepsTheOpening)
{
    build();
    event(kEntryA, ControlEventMouseEnter);
    main->OnMouseEnter();
    EXPECT_EQ(ticksUntil([&] { return nested[0]->IsOpen(); }), 13);
}

TEST_F(SubPanelTest, LeavingTheEntryBeforeTheFourthStepOpensNothing)
{
    build();
    event(kEntryA, ControlEventMouseEnter);
    for (int n = 0; n < 10; ++n)
        tick();
    event(kEntryA, ControlEventMouseLeave);
    EXPECT_EQ(ticksUntil([&] { return nested[0]->IsOpen() || nested[1]->IsOpen(); }), 0);
    EXPECT_EQ(nested[0]->m_nDelaySteps, -1);
    // Both events went on to the target as they came.
    EXPECT_EQ(entryEvents(), (std::vector<std::string>{std::to_string(kEntryA) + " 12 0 0",
                                                        std::to_string(kEntryA) + " 13 0 0"}));
}

TEST_F(SubPanelTest, ANestedPanelThatWouldPassTheMonitorsEdgeOpensToTheLeft)
{
    build(new NarrowMonitorHalf(50));
    event(kEntryA, ControlEventPushed);
    EXPECT_EQ(nested[0]->m_nOpenX, main->m_nPosX - nested[0]->m_nActualWidth);
    EXPECT_EQ(nested[0]->m_ePendingAction, V2ORSubPanel2::OpenAction);
}

// An entry needs its panel; an event on a sub-menu id that has none is passed on and
// touches no panel.
TEST_F(SubPanelTest, EntriesWithoutAPanelAreNotAddedAndTheirEventsPassUntouched)
{
    build();
    const size_t children = main->m_children.size();
    EXPECT_EQ(main->AddSubMenu(L"None", nullptr), nullptr);
    EXPECT_EQ(main->m_children.size(), children);
    EXPECT_EQ(main->m_nSubMenuCount, 2);

    // B's panel goes: its entry stays, without a panel.
    delete nested[1];
    nested[1] = nullptr;
    nested[0]->DelayedClose();
    event(kEntryB, ControlEventMouseEnter);
    EXPECT_EQ(entryEvents(), (std::vector<std::string>{std::to_string(kEntryB) + " 12 0 0"}));
    EXPECT_EQ(nested[0]->m_ePendingAction, V2ORSubPanel2::CloseAction) << "nothing cancelled";
    EXPECT_EQ(nested[0]->m_nDelaySteps, 3);
}

// Items of different lengths: 20 pixels higher each, as wide as the widest needs, once laid
// out. A menu wider than the screen is as wide as it is shown unless its last item needs
// more, as it was grown item by item (what it shows of an item starts there).
TEST_F(SubPanelTest, APopupMenuGrowsByItsItems)
{
    const std::wstring wide(300, L'W');
    const struct {
        const char* what;
        std::vector<std::wstring> texts;
        bool asShown;  // the screen cuts the widest, which is not the last
    } cases[] = {
        {"three items", {L"A", L"Monitor with a long name", L"Second"}, false},
        {"the widest first, wider than the screen", {wide, L"B"}, true},
        {"the widest last, wider than the screen", {L"A", wide}, false},
    };
    V2ORFont font(14, 0);
    const CPngImage* check = data.m_imageStore.GetPngFromRes(10320, false);
    ASSERT_NE(check, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        V2ORPopupMenu menu(&data, &target);
        const int height = menu.m_nActualHeight;
        int widest = 0;
        unsigned id = 155;
        for (const std::wstring& text : c.texts) {
            menu.AddItem(id++, text.c_str());
            const int textWidth =
                V2ORTextImage::CalcRequiredSize(text.c_str(), &font, static_cast<V2OR::TextFlags>(161)).width;
            const int needed = textWidth + 5 + 5 + check->GetWidth() + 10;
            widest = std::max(widest, needed);
        }
        menu.LayOutItems();
        EXPECT_EQ(menu.m_nActualHeight, height + 20 * static_cast<int>(c.texts.size()));
        if (c.asShown) {
            EXPECT_LT(menu.m_nActualWidth, widest);
            EXPECT_EQ(menu.m_nVirtualWidth, menu.m_nActualWidth);
        } else {
            EXPECT_EQ(menu.m_nVirtualWidth, std::max(widest, 10));
        }
        // One radio group: pushing the second releases the first.
        auto* first = dynamic_cast<V2ORButton*>(menu.GetElementControlByID(155));
        auto* second = dynamic_cast<V2ORButton*>(menu.GetElementControlByID(156));
        ASSERT_TRUE(first && second);
        first->Push(true);
        second->Push(true);
        EXPECT_FALSE(first->m_bPushed);
        EXPECT_TRUE(second->m_bPushed);
    }
}

// A popup menu that counts its layouts: each places the menu and lays every item out.
class CountingPopupMenu : public V2ORPopupMenu {
public:
    using V2ORPopupMenu::V2ORPopupMenu;
    bool UpdatePlacementValues() override
    {
        ++layouts;
        return V2ORPopupMenu::UpdatePlacementValues();
    }

    int layouts = 0;
};

// A host's list reaches the menu item by item, and each item laid the whole menu out again
// (a list of 500, the most the toolbar keeps, held the browser a second with the copies of
// the group). The items take their room when the menu is next drawn (the toolbar draws its
// windows, shown or not) or opened: one layout, and one more for a list that the screen
// cuts, which then stays 20 pixels taller than shown, as it did grown item by item.
TEST_F(SubPanelTest, APopupMenuIsLaidOutOncePerListOfItems)
{
    const struct {
        unsigned items;
        int layouts;
    } cases[] = {{1, 1}, {3, 1}, {500, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        CountingPopupMenu menu(&data, &target);
        const int height = menu.m_nActualHeight;
        for (unsigned i = 0; i < c.items; ++i)
            menu.AddItem(655 + i, (L"Session " + std::to_wstring(i)).c_str());
        EXPECT_EQ(menu.layouts, 0) << "the items are added without a layout";
        menu.Redraw(true);
        EXPECT_EQ(menu.layouts, c.layouts);
        const int grown = height + 20 * static_cast<int>(c.items);
        EXPECT_EQ(menu.m_nVirtualHeight, std::min(grown, menu.m_nActualHeight + 20));
        EXPECT_EQ(menu.m_nActualHeight < grown, c.items == 500) << "cut by the screen";
        auto* last = dynamic_cast<V2ORButton*>(menu.GetElementControlByID(static_cast<int>(655 + c.items - 1)));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->m_nPosY - menu.m_nPosY, 5 + 20 * static_cast<int>(c.items - 1));
        EXPECT_EQ(last->m_nActualWidth, menu.m_nActualWidth - 10) << "as wide as the menu inside its paddings";
        menu.Redraw(true);
        EXPECT_EQ(menu.layouts, c.layouts) << "nothing new to lay out";
    }
}

// A host's list handed over while its menu is open: the menu is emptied as the toolbar
// empties it (its items gone, its empty size set) and five items come. The open menu and
// its window on the screen take the list's size at the GUI loop's next turn, laid out once
// for the list (its size, then its place on the screen); the items were all outside its
// emptied 20 pixels but the first until something drew it. A closed menu waits for its
// next opening.
TEST_F(SubPanelTest, AnOpenMenuTakesTheSizeOfAListHandedOverAtTheLoopsNextTurn)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        CountingPopupMenu menu(&data, &target);
        for (unsigned id = 900; id < 903; ++id)
            menu.AddItem(id, L"Old");
        GtkWidget* top = gtk_widget_get_toplevel(static_cast<GtkWidget*>(*menu.getWindowImpl()));
        if (open) {
            menu.Open(0, 0);
            menu.m_nTimeoutTicks = -1;
            ASSERT_TRUE(km_test::RunLoopUntil([&] { return top->window && gdk_window_is_viewable(top->window); }));
        }
        toolkit_test::Settle();
        menu.DeleteElements();
        menu.SetVirtualSize(200, 20);
        ASSERT_EQ(menu.m_nActualHeight, 20);
        menu.layouts = 0;
        for (unsigned i = 0; i < 5; ++i)
            menu.AddItem(655 + i, (L"Session " + std::to_wstring(i)).c_str());
        EXPECT_EQ(menu.layouts, 0) << "the items are added without a layout";
        toolkit_test::Settle();
        if (!open) {
            EXPECT_EQ(menu.layouts, 0);
            EXPECT_EQ(menu.m_nActualHeight, 20) << "laid out when next opened";
            menu.Open(0, 0);
        }
        auto* last = dynamic_cast<V2ORButton*>(menu.GetElementControlByID(659));
        ASSERT_NE(last, nullptr);
        const int itemsEnd = last->m_nPosY - menu.m_nPosY + last->m_nActualHeight;
        EXPECT_EQ(itemsEnd, 5 + 5 * 20);
        EXPECT_EQ(menu.m_nActualHeight, 20 + 5 * 20);
        if (!open)
            continue;
        EXPECT_EQ(menu.layouts, 2) << "once for the list";
        int width = 0, height = 0;
        gdk_drawable_get_size(GDK_DRAWABLE(top->window), &width, &height);
        EXPECT_EQ(height, 20 + 5 * 20) << "its window on the screen";
    }
}

// The items of a menu share one radio group, not a copy each: pressing any item pushes it,
// releases every other and reports (id, 0); pressing it again keeps it pushed and reports
// again. A menu emptied and filled again groups only its new items; a menu holding another
// button groups every button, as each item added makes its group of the menu's buttons.
TEST_F(SubPanelTest, APopupMenusItemsShareOneRadioGroup)
{
    const struct Case {
        const char* what;
        int items;
        bool emptiedFirst;  // three items added and the menu emptied before the list
        bool otherButton;   // a check button added before the items
    } cases[] = {
        {"one item", 1, false, false},
        {"two items", 2, false, false},
        {"five items", 5, false, false},
        {"refilled", 3, true, false},
        {"another button", 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V2ORPopupMenu menu(&data, &target);
        if (c.emptiedFirst) {
            for (unsigned id = 900; id < 903; ++id)
                menu.AddItem(id, L"Old");
            menu.DeleteElements();
        }
        std::vector<V2ORButton*> buttons;
        if (c.otherButton)
            buttons.push_back(menu.AddCheckButton(L"Other", 800, false, false, false, nullptr, nullptr));
        for (int i = 0; i < c.items; ++i)
            buttons.push_back(menu.AddItem(155 + static_cast<unsigned>(i), L"Item"));
        for (V2ORButton* button : buttons) {
            EXPECT_TRUE(button->m_exclusiveButtons.IsSharedWith(buttons.front()->m_exclusiveButtons));
            EXPECT_EQ(std::vector<V2ORButton*>(button->m_exclusiveButtons.begin(), button->m_exclusiveButtons.end()),
                      buttons);
        }
        target.take();
        for (V2ORButton* pressed : buttons) {
            for (int time = 0; time < 2; ++time) {
                pressed->OnLButtonDown(1, 0, 0);
                for (V2ORButton* button : buttons)
                    EXPECT_EQ(button->m_bPushed, button == pressed) << pressed->m_nID << " " << button->m_nID;
                const std::vector<std::string> events = target.take();
                EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                        [&](const std::string& line) {
                                            return line.rfind(std::to_string(pressed->m_nID) + " 0 ", 0) == 0;
                                        }),
                          1)
                    << pressed->m_nID;
            }
        }
    }
}

// The quick buttons stay 50 wide in a panel of 230 + paddings and share the room beyond:
// each grows by trunc(2e), e an eighth of the extra width, with e on either side.
TEST_F(SubPanelTest, ColourQuickButtonsWidenBeyond230)
{
    const struct {
        int panelWidth, width, padding;
    } cases[] = {{240, 50, 0}, {241, 50, 0}, {280, 60, 5}, {300, 65, 7}};
    for (const auto& c : cases) {
        V2ORSubPanel2 panel(&data, nullptr, c.panelWidth, 100, &target, nullptr);
        V2ORButton* quick = panel.AddColorQualityQuickButton(10326, 10364, 10363, 126, nullptr);
        EXPECT_EQ(quick->m_nWidth, c.width) << c.panelWidth;
        EXPECT_EQ(quick->m_nPaddingLeft, c.padding) << c.panelWidth;
        EXPECT_EQ(quick->m_nPaddingRight, c.padding) << c.panelWidth;
        EXPECT_FALSE(quick->m_bCanUnpush);
    }
}

// The background's pixels: borders round the panel, under the title band, on the lines
// and down the icon column's edge (not across the shaded band); shade in the band, the
// column and between the second and third lines. An untitled panel has no band.
TEST(SubPanelBackground, PixelsOfTitledAndUntitledPanels)
{
    using P = SubPanelPixel;
    const SubPanelLines titled{30, 250, 175, 0, 145, 174};
    const SubPanelLines untitled{0, 100, 60, 0, 0, 0};
    const struct {
        const SubPanelLines* lines;
        int column, row;
        P pixel;
    } cases[] = {
        {&titled, 0, 50, P::Border},     {&titled, 249, 50, P::Border},   {&titled, 100, 0, P::Border},
        {&titled, 100, 174, P::Border},  {&titled, 100, 29, P::Border},   {&titled, 100, 145, P::Border},
        {&titled, 30, 100, P::Border},   {&titled, 30, 150, P::Shade},    {&titled, 30, 10, P::Shade},
        {&titled, 100, 10, P::Shade},    {&titled, 10, 100, P::Shade},    {&titled, 100, 150, P::Shade},
        {&titled, 100, 100, P::Content}, {&untitled, 50, 1, P::Content},  {&untitled, 30, 1, P::Border},
        {&untitled, 10, 1, P::Shade},    {&untitled, 50, 59, P::Border},  {&untitled, 50, 0, P::Border},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubPanelPixelAt(*c.lines, c.column, c.row), c.pixel)
            << (c.lines == &titled ? "titled" : "untitled") << " (" << c.column << ", " << c.row << ")";
    EXPECT_EQ(kSubPanelBorderRgb, (121u << 16) | (119u << 8) | 120u);
}

}  // namespace
