// The notification windows under real pointer input (xdotool on the suite's X server):
// each button of a box answers with its value, the close button answers nothing, a
// history copy's check box reports as its window's did, and the wheel scrolls the
// history.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dialogs/interactive_message_content.h"
#include "dialogs/v2or_history_window.h"
#include "fixed_host.h"
#include "notification_fixture.h"
#include "support/gui_loop.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_slider.h"
#include "window_test_support.h"

namespace {

using dialogs_test::Box;
using dialogs_test::CloseRequest;
using dialogs_test::Text;
using toolkit_test::Xdotool;

class NotificationClicks : public testing::Test {
protected:
    // The handler gets the host's fixed widget as parent, the English texts, the recording owner
    // as its owner and as its output, and the text of message 129; Start lets it show
    // notifications.
    NotificationClicks()
    {
        handler = std::make_unique<V2ORNotificationHandler>(nullptr, host.fixed(), &texts, &owner,
                                                            texts.GetMsg(129).GetString());
        handler->m_pOutput = &owner;
        handler->Start();
    }
    // The handler goes first and the loop then runs, so its windows' pending events are handled
    // while the host they sit in still exists.
    ~NotificationClicks() override
    {
        handler.reset();
        km_test::RunLoopFor(20);
    }

    // A GTK2 widget has no GdkWindow until realized, and a window is viewable only when it and all
    // its ancestors are mapped; either missing means not on screen.
    static bool OnScreen(V2ORLayoutWindow* window)
    {
        GtkWidget* widget = *window;
        return widget && widget->window && gdk_window_is_viewable(widget->window);
    }
    // A click of the left button on the element of the window with that id (its close
    // button for 120), once the window is on the screen.
    void Click(V2ORLayoutWindow* window, unsigned id, const char* button = "1")
    {
        // Waits until the window is viewable, then drains pending events, so the pointer lands on
        // a drawn, placed window.
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return OnScreen(window); }));
        toolkit_test::Settle();
        int x = 0, y = 0;
        // An overlay element such as the close button is hit 8 pixels into its corner; any other
        // element at its centre, via CentreOf, in window coordinates.
        if (auto* overlay = window->GetOverlayedElementControlByID(static_cast<int>(id))) {
            x = overlay->x + 8;
            y = overlay->y + 8;
        } else {
            V2ORLayoutElement* element = window->GetElementControlByID(static_cast<int>(id));
            ASSERT_NE(element, nullptr) << id;
            dialogs_test::CentreOf(element, x, y);
        }
        int left = 0, top = 0;
        // The window's root origin turns the window-local point into screen coordinates for
        // xdotool; button "1" is the left button, "4" and "5" the X wheel up and down.
        gdk_window_get_origin(static_cast<GtkWidget*>(*window)->window, &left, &top);
        ASSERT_EQ(Xdotool({"mousemove", std::to_string(left + x), std::to_string(top + y), "click", button}), 0);
    }
    // Waits until the owner has recorded exactly that call; false if it never comes within the
    // wait.
    bool Called(const std::string& call)
    {
        return km_test::RunLoopUntil([&] {
            const auto calls = owner.Calls();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
    // Checks once, without waiting, for any recorded call that begins with SendNotificationAnswer.
    bool Answered()
    {
        const auto calls = owner.Calls();
        return std::any_of(calls.begin(), calls.end(),
                           [](const std::string& call) { return call.rfind("SendNotificationAnswer", 0) == 0; });
    }

    widgets_test::FixedHost host{900, 700};
    dialogs_test::EnglishTexts texts;
    dialogs_test::RecordingNotificationOwner owner;
    std::unique_ptr<V2ORNotificationHandler> handler;
};

TEST_F(NotificationClicks, EachButtonAnswersWithItsValue)
{
    // The values differ from the button ids and positions, so an answer proves the button's value
    // was sent and not its index.
    const int values[] = {11, 22, 33, 44};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const DWORD id = 40 + static_cast<DWORD>(i);
        handler->SendNotification(Box(id, L"Which one?", {{11, L"Yes"}, {22, L"No"}, {33, L"Later"}, {44, L"Help"}}),
                                  false);
        Click(handler->MessageWindow(), 122 + static_cast<unsigned>(i));
        EXPECT_TRUE(Called("SendNotificationAnswer " + std::to_string(id) + " " + std::to_string(values[i])))
            << testing::PrintToString(owner.Calls());
        EXPECT_FALSE(handler->MessageWindow()->IsOpen());
    }
}

TEST_F(NotificationClicks, TheCloseButtonAnswersNothing)
{
    handler->SendNotification(Box(7, L"Save?", {{1, L"Yes"}, {2, L"No"}}), false);
    V2ORLayoutWindow* window = handler->MessageWindow();
    Click(window, 120);
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return !window->IsOpen(); }));
    // An extra run of the loop gives a late answer time to arrive before its absence is checked.
    km_test::RunLoopFor(100);
    EXPECT_FALSE(Answered());
}

TEST_F(NotificationClicks, AHistoryCopysBoxReportsAsItsWindowsDid)
{
    handler->SendNotification(Text(9, L"Printer connected"), false);
    V2ORLayoutWindow* window = handler->MessageWindow();
    // The window's check box id is kept, because the history copy's box is clicked by that same
    // id.
    const unsigned windowBox = static_cast<unsigned>(dynamic_cast<InteractiveMessageContent*>(window)->m_nCheckBoxID);
    Click(window, 120);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return !window->IsOpen(); }));
    handler->VisibleNotificationHistory(true);
    V2ORHistoryWindow* history = handler->HistoryWindow();
    ASSERT_TRUE(history->IsOpen());

    Click(history, windowBox);
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return handler->DontShowList() == std::vector<DWORD>{9}; }));
    // The cookie holds bit 9 for id 9: 1 << 9 = 512.
    EXPECT_EQ(owner.CheckBoxCookie(), "512");
}

TEST_F(NotificationClicks, TheWheelOverTheHistoryScrollsItsList)
{
    for (DWORD id = 1; id <= 8; ++id) {
        handler->SendNotification(Text(id, L"An entry of the history, long enough for two lines of the list."),
                                  false);
        handler->SendNotification(CloseRequest(id), false);
    }
    handler->VisibleNotificationHistory(true);
    V2ORHistoryWindow* history = handler->HistoryWindow();
    V2ORSlider* bar = history->List()->m_pScrollBar;
    // Eight two-line entries overflow the list, so its scroll bar must be active before the wheel
    // is tried.
    ASSERT_FALSE(bar->m_bGhost);
    Click(history, 0, "5");  // 0: the window itself, at its corner
    // One wheel step down moves the slider to 10; one step up brings it back to 0.
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return bar->GetSliderPosition() == 10; }));
    Click(history, 0, "4");
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return bar->GetSliderPosition() == 0; }));
}

}  // namespace
