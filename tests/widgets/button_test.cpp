// The button's events and pushed state: momentary and toggle presses, a disabled button,
// radio and linked groups, Push and UnPush without events, a target that deletes what
// reported to it, the window's close button, and the record's ownership (the record
// replaced, a shared default image replaced, a missing caption).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixed_host.h"
#include "test_images.h"
#include "test_windows.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingTarget;
using widgets_test::TestWindow;
using ButtonProperties = V2ORButton::ButtonProperties;
using Lines = std::vector<std::string>;

constexpr unsigned kCloseImage = 297;  // a 16 x 16 picture of the built-in set

class ButtonTest : public testing::Test {
protected:
    // Tooltips are popups under the context's parent widget.
    ButtonTest() { m_data->SetHwndParent(m_parent.get()); }
    ~ButtonTest() override { delete m_data; }

    // A 200 x 100 row whose first button lies at x 30: it reports (30, 100) when pushed.
    TestWindow* window()
    {
        auto* made = new TestWindow(m_data, m_journal, "win", TestWindow::Placement(200, 100), 400, 200);
        made->AddElement(new V2ORSpacer(m_data, 30, 20));
        return made;
    }

    // A 40 x 20 record with one image, reporting to the test's target.
    ButtonProperties* record(unsigned id, bool toggle)
    {
        auto* props = new ButtonProperties;
        props->pImage[0] = new V2ORImage(m_data, m_image, false, 0, 0);
        props->nID = static_cast<int32_t>(id);
        props->nWidth = 40;
        props->nHeight = 20;
        props->bToggle = toggle;
        props->pTarget = &m_target;
        return props;
    }
    V2ORButton* button(unsigned id, bool toggle)
    {
        auto* made = new V2ORButton(m_data, record(id, toggle));
        m_window->AddElement(made);
        return made;
    }

    widgets_test::TestImages m_images;
    unsigned m_image = m_images.add(10, 10, 0xFFFF0000);
    widgets_test::UnshownFixed m_parent{800, 600};
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;  // owns the window
    Journal m_journal;
    RecordingTarget m_target;
    TestWindow* m_window = window();
};

// Mouse handlers in the order of the words.
void Act(V2ORButton& button, const std::vector<std::string>& actions)
{
    for (const std::string& action : actions) {
        if (action == "enter")
            button.SetMouseOver(true);
        else if (action == "leave")
            button.SetMouseOver(false);
        else if (action == "move")
            button.OnMouseMove(0, 5, 5);
        else if (action == "down")
            button.OnLButtonDown(1, 5, 5);
        else if (action == "up")
            button.OnLButtonUp(0, 5, 5);
        else if (action == "hover")
            button.OnMouseHover(0, 5, 5);
        else
            FAIL() << action;
    }
}

TEST_F(ButtonTest, EventsOfMomentaryToggleDisabledAndEmptyButtons)
{
    struct Case {
        const char* what;
        bool toggle, disabled, canUnpush, pushed, withRecord;
        std::vector<std::string> actions;
        Lines events;
        bool pushedAfter;
    };
    const Case cases[] = {
        {"click", false, false, true, false, true, {"down", "up"},
         {"7 18 0 0", "7 0 30 100", "7 19 0 0", "7 1 0 0", "7 2 0 0"}, false},
        {"released outside", false, false, true, false, true, {"enter", "down", "leave", "up"},
         {"7 12 0 0", "7 18 0 0", "7 0 30 100", "7 13 0 0", "7 19 0 0"}, false},
        {"disabled", false, true, true, false, true, {"enter", "move", "hover", "down", "up", "leave"},
         {"7 12 0 0", "7 16 0 0", "7 18 0 0", "7 19 0 0"}, false},
        {"hover", false, false, true, false, true, {"hover"}, {"7 14 0 0"}, false},
        {"toggle", true, false, true, false, true, {"down", "up", "down", "up"},
         {"7 18 0 0", "7 0 30 100", "7 19 0 0", "7 18 0 0", "7 1 0 0", "7 19 0 0"}, false},
        {"toggle that stays pushed", true, false, false, false, true, {"down", "down"},
         {"7 18 0 0", "7 0 30 100", "7 18 0 0", "7 0 30 100"}, true},
        {"momentary already pushed", false, false, true, true, true, {"down"}, {"7 18 0 0"}, true},
        {"without record", false, false, true, false, false, {"down", "up", "leave"},
         {"7 18 0 0", "7 19 0 0"}, false},
    };
    for (const Case& c : cases) {
        // Each in a window of its own, at x 30.
        delete m_window;
        m_window = window();
        V2ORButton* made = c.withRecord ? button(7, c.toggle) : new V2ORButton(m_data);
        if (!c.withRecord) {
            made->m_nID = 7;
            made->SetMessageTarget(&m_target);
            m_window->AddElement(made);
        }
        made->m_bDisabled = c.disabled;
        made->m_bCanUnpush = c.canUnpush;
        made->m_bPushed = c.pushed;
        Act(*made, c.actions);
        EXPECT_EQ(m_target.take(), c.events) << c.what;
        EXPECT_EQ(made->m_bPushed, c.pushedAfter) << c.what;
    }
}

TEST_F(ButtonTest, ExclusiveListsMakeARadioPairAndLinkedButtonsFollowSilently)
{
    V2ORButton* a = button(1, true);
    V2ORButton* b = button(2, true);
    V2ORButton* linked = button(3, true);
    // Each lists the whole group, itself included, as a menu does; a null entry is skipped.
    a->m_exclusiveButtons = b->m_exclusiveButtons = {a, b, nullptr};
    a->m_linkedButtons = {linked, a, nullptr};
    a->m_bCanUnpush = b->m_bCanUnpush = false;

    a->OnLButtonDown(1, 0, 0);
    EXPECT_TRUE(a->m_bPushed && linked->m_bPushed && !b->m_bPushed);
    b->OnLButtonDown(1, 0, 0);
    EXPECT_TRUE(b->m_bPushed && !a->m_bPushed);
    EXPECT_TRUE(linked->m_bPushed);  // exclusive partners do not release linked ones
    b->OnLButtonDown(1, 0, 0);  // pressed again: reported again, still pushed
    EXPECT_TRUE(b->m_bPushed);
    EXPECT_EQ(m_target.take(), (Lines{"1 18 0 0", "1 0 30 100", "2 18 0 0", "2 0 70 100", "2 18 0 0",
                                      "2 0 70 100"}));

    // Push and UnPush report nothing, with or without their groups.
    a->Push(true);
    EXPECT_TRUE(a->m_bPushed && linked->m_bPushed && !b->m_bPushed);
    b->Push(false);
    EXPECT_TRUE(a->m_bPushed && b->m_bPushed);
    a->UnPush(true);
    EXPECT_TRUE(!a->m_bPushed && !linked->m_bPushed && b->m_bPushed);
    linked->Push(false);
    a->m_bCanUnpush = true;
    a->m_bPushed = true;
    a->OnLButtonDown(1, 0, 0);  // a toggle released by a press releases its linked buttons
    EXPECT_FALSE(linked->m_bPushed);
    EXPECT_EQ(m_target.take(), (Lines{"1 18 0 0", "1 1 0 0"}));
}

TEST_F(ButtonTest, TooltipIsOffWhilePushedOnlyWhenTheRecordSaysSo)
{
    V2ORButton* plain = button(1, true);
    V2ORButton* dropDown = button(2, true);
    V2ORButton* quiet = button(3, false);
    dropDown->m_pProperties->bDropDown = true;
    quiet->m_pProperties->bNoTooltipWhenPushed = true;
    for (V2ORButton* made : {plain, dropDown, quiet}) {
        made->Push(false);
        EXPECT_EQ(made->m_bToolTipEnabled, made == plain) << made->m_nID;
        made->UnPush(false);
        EXPECT_TRUE(made->m_bToolTipEnabled);
        made->OnLButtonDown(1, 0, 0);
        EXPECT_EQ(made->m_bToolTipEnabled, made == plain) << made->m_nID;
    }
}

TEST_F(ButtonTest, PresetsMakeRightAnchoredTooltips)
{
    V2ORButton maker(m_data);
    const V2ORLayoutWindow::PlacementProperties rightAnchored({2, 0, 0, 0, 0, 0, 0, 0, 1});
    const struct {
        const char* what;
        ButtonProperties* props;
        const wchar_t* title;  // null: no tooltip
    } cases[] = {
        {"check box with a title", maker.CreateCheckboxButtonProperties(L"Box", 1, false, L"Title", nullptr),
         L"Title"},
        {"check box with a text", maker.CreateCheckboxButtonProperties(L"Box", 2, false, nullptr, L"Text"), L""},
        {"check box without either", maker.CreateCheckboxButtonProperties(L"Box", 3, false, nullptr, nullptr),
         nullptr},
        {"ribbon", maker.CreateRibbonButtonProperties(228, L"Zoom", 4, false), nullptr},
        {"ribbon with tips", maker.CreateRibbonButtonProperties(228, L"Zoom", 5, false, L"Zoom", L"In and out"),
         L"Zoom"},
        {"ribbon with null tips", maker.CreateRibbonButtonProperties(228, L"Zoom", 6, false, nullptr, nullptr), L""},
        {"quick link", maker.CreateQuickLinksButtonProperties(228, L"Zoom", 7, true, L"Link", L"Opens"), L"Link"},
    };
    for (const auto& c : cases) {
        V2ORToolTipWindow* tip = c.props->pTooltip;
        EXPECT_EQ(tip != nullptr, c.title != nullptr) << c.what;
        // The button owns the tooltip from now on.
        V2ORButton button(m_data, c.props);
        EXPECT_EQ(button.m_pToolTip, tip) << c.what;
        if (!tip)
            continue;
        EXPECT_EQ(tip->m_title, c.title) << c.what;
        EXPECT_TRUE(tip->m_bShown) << c.what;
        // Type 2, right-anchored; words 1 and 2 take the tooltip's own size.
        for (int word : {0, 3, 4, 5, 6, 7, 8, 9, 10})
            EXPECT_EQ(tip->m_placement[word], rightAnchored[word]) << c.what << ", word " << word;
        EXPECT_FALSE(tip->IsOpen()) << c.what;
    }
}

TEST_F(ButtonTest, TooltipClosesWhenPushedAndGoesWithTheRecordThatBroughtIt)
{
    bool firstGone = false, secondGone = false;
    const auto tip = [&](bool* destroyed) {
        return new V2ORToolTipWindow(m_data, L"Tip", nullptr, nullptr, V2ORLayoutWindow::PlacementProperties({2}),
                                     true, 0, new widgets_test::RecordingPopupHalf(m_journal, "tip", destroyed));
    };
    ButtonProperties* props = record(7, true);
    props->pTooltip = tip(&firstGone);
    V2ORButton* made = new V2ORButton(m_data, props);
    m_window->AddElement(made);
    V2ORToolTipWindow* first = made->m_pToolTip;
    ASSERT_NE(first, nullptr);
    made->OnMouseHover(0, 5, 5);
    EXPECT_TRUE(first->IsOpen());
    made->OnLButtonDown(1, 5, 5);  // pushed: the tooltip closes, and may open again
    EXPECT_FALSE(first->IsOpen());
    made->OnMouseHover(0, 5, 5);
    EXPECT_TRUE(first->IsOpen());
    made->OnLButtonDown(1, 5, 5);  // released
    made->m_pProperties->bNoTooltipWhenPushed = true;
    made->OnLButtonDown(1, 5, 5);
    EXPECT_FALSE(first->IsOpen());
    made->OnMouseHover(0, 5, 5);
    EXPECT_FALSE(first->IsOpen());
    made->OnLButtonDown(1, 5, 5);  // released: the tooltip is on again
    made->m_bDisabled = true;
    made->OnMouseHover(0, 5, 5);
    EXPECT_FALSE(first->IsOpen());
    made->m_bDisabled = false;

    // A new record brings its own tooltip: the old one goes; a record without one leaves
    // the button without.
    ButtonProperties* second = record(8, false);
    second->pTooltip = tip(&secondGone);
    made->AddButtonProperties(second);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(made->m_pToolTip, second->pTooltip);
    made->AddButtonProperties(second);  // the same again: kept
    EXPECT_FALSE(secondGone);
    made->AddButtonProperties(record(9, false));
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(made->m_pToolTip, nullptr);
}

TEST_F(ButtonTest, NoClickOnceTheTargetDeletedTheWindowOrItsWidgetWent)
{
    V2ORButton* made = button(7, false);
    m_target.then = [&](unsigned, unsigned event) {
        if (event == 1)
            delete m_window;
    };
    made->OnLButtonDown(1, 0, 0);
    made->OnLButtonUp(0, 0, 0);
    EXPECT_EQ(m_target.take(), (Lines{"7 18 0 0", "7 0 30 100", "7 19 0 0", "7 1 0 0"}));

    // The window stays but its widget went.
    m_target.then = nullptr;
    m_window = window();
    made = button(8, false);
    m_window->half()->realized = false;
    made->OnLButtonDown(1, 0, 0);
    made->OnLButtonUp(0, 0, 0);
    EXPECT_EQ(m_target.take(), (Lines{"8 18 0 0", "8 0 30 100", "8 19 0 0", "8 1 0 0"}));

    // A target that deletes the button on its first report hears nothing more.
    auto* alone = new V2ORButton(m_data, record(9, false));
    m_target.then = [&](unsigned, unsigned event) {
        if (event == 18)
            delete alone;
    };
    EXPECT_FALSE(alone->OnLButtonDown(1, 0, 0));
    EXPECT_EQ(m_target.take(), (Lines{"9 18 0 0"}));
}

TEST_F(ButtonTest, CloseButtonClosesAVisibleWindowOnRelease)
{
    RecordingTarget owner;
    auto* child = new V2ORLayoutChildWindow(m_data, TestWindow::Placement(200, 100), V2ORLayoutElement::LeftToRight,
                                            0, 0, 0, 0, 21, false,
                                            new widgets_test::RecordingChildHalf(m_journal, "child"), kCloseImage);
    child->SetExternalMessageTarget(&owner);
    V2ORLayoutWindow::OverlayedElement* overlay = child->GetOverlayedElementControlByID(120);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay, child->m_overlays.back());
    EXPECT_EQ(overlay->x, 200 - 25);
    EXPECT_EQ(overlay->y, 7);
    EXPECT_TRUE(overlay->visible && overlay->active && overlay->swallowing);
    auto* close = dynamic_cast<V2ORButton*>(overlay->element);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->m_nActualWidth, 16);
    EXPECT_EQ(close->m_nActualHeight, 16);
    EXPECT_EQ(close->m_pProperties->nLayout, V2ORButton::LayoutTextOverImage);
    EXPECT_EQ(close->m_pProperties->pImage[0]->GetWidth(), 16);
    EXPECT_EQ(close->GetText(), L"");
    EXPECT_EQ(close->m_pMessageTarget, child);

    // A click through the window's entry points, as GTK delivers it.
    const auto half = [&] { return child->getWindowImpl(); };
    child->PrivMouseLeftButtonDownEvent(1, 183, 15);
    half()->processMessageQueue();
    EXPECT_TRUE(child->IsOpen());
    child->PrivMouseLeftButtonUpEvent(0, 183, 15);
    half()->processMessageQueue();
    EXPECT_FALSE(child->IsOpen());
    // The tree has no active element there, so the owner also hears the window's 18.
    EXPECT_EQ(owner.take(), (Lines{"21 18 0 0", "120 18 0 0", "120 0 0 16", "120 19 0 0", "21 4 0 0", "120 1 0 0",
                                   "120 2 0 0"}));

    // A closed window stays closed: the button reports, nothing closes again.
    child->PrivMouseLeftButtonDownEvent(1, 183, 15);
    child->PrivMouseLeftButtonUpEvent(0, 183, 15);
    half()->processMessageQueue();
    EXPECT_EQ(owner.take(),
              (Lines{"21 18 0 0", "120 18 0 0", "120 0 0 16", "120 19 0 0", "120 1 0 0", "120 2 0 0"}));
    delete child;
}

TEST_F(ButtonTest, ReplacedRecordsSharedDefaultImagesAndMissingCaptionsAreSafe)
{
    V2ORButton empty(m_data);
    EXPECT_EQ(empty.GetClassType(), 1);
    EXPECT_FALSE(empty.m_bPassive);
    EXPECT_EQ(empty.GetText(), L"");
    empty.SetDefaultImage(static_cast<int>(m_image));  // no record: nothing
    empty.UpdateDefaultText(L"x");

    // The first record and its objects go when the second comes; the second's values
    // reach the control.
    ButtonProperties* first = record(5, false);
    first->pText[0] = new std::wstring(L"first");
    first->pText[1] = first->pText[0];
    empty.AddButtonProperties(first);
    EXPECT_EQ(empty.GetText(), L"first");
    ButtonProperties* second = record(6, true);
    second->nWidth = 0;
    second->nPaddingLeft = 3;
    empty.AddButtonProperties(second);
    EXPECT_EQ(empty.m_nID, 6u);
    EXPECT_TRUE(empty.m_bAutoWidth);
    EXPECT_FALSE(empty.m_bAutoHeight);
    EXPECT_EQ(empty.m_nPaddingLeft, 3);
    EXPECT_EQ(empty.m_pMessageTarget, &m_target);
    EXPECT_EQ(empty.GetText(), L"");  // no state-0 caption
    empty.AddButtonProperties(second);  // the same record again is kept

    // Entry 0 shared with other states and arrays: they fall back to the new image.
    V2ORImage* shared = second->pImage[0];
    second->pImage[1] = second->pImage[3] = second->pBackground[2] = shared;
    empty.SetDefaultImage(static_cast<int>(m_images.add(12, 12, 0xFF00FF00)));
    EXPECT_EQ(second->pImage[0]->GetWidth(), 12);
    EXPECT_EQ(second->pImage[1], nullptr);
    EXPECT_EQ(second->pImage[3], nullptr);
    EXPECT_EQ(second->pBackground[2], nullptr);

    // The default text: every entry that shares it follows.
    second->pText[0] = new std::wstring(L"old");
    second->pText[5] = second->pText[0];
    empty.UpdateDefaultText(L"new");
    EXPECT_EQ(empty.GetText(), L"new");
    EXPECT_EQ(*second->pText[5], L"new");
    empty.UpdateDefaultText(nullptr);
    EXPECT_EQ(empty.GetText(), L"");
}

}  // namespace
