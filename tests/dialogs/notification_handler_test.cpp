// The notification handler's table on recording halves, its time through the windows'
// 25 ms tick: the queue and the one window at a time, the history, the don't-show ticks,
// message boxes and their answers, close requests, full screen, the idle warning, and
// holding until Start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/interactive_message_content.h"
#include "dialogs/v2or_history_window.h"
#include "dialogs/v2or_idle_window.h"
#include "dialogs/v2or_interactive_message_window.h"
#include "dialogs/v2or_interactive_message_window_popup.h"
#include "notification_fixture.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_slider.h"

namespace {

using dialogs_test::Box;
using dialogs_test::CloseRequest;
using dialogs_test::NotificationTest;
using dialogs_test::Text;
using Calls = std::vector<std::string>;
using Texts = std::vector<std::wstring>;

// These are also the ids of a message box's first and second buttons, which is why the box tests
// click 122 for the first answer and 123 for the second.
constexpr unsigned kDisconnectNow = 122, kDontDisconnect = 123;
// On a box it closes without an answer; on the idle warning it only ends the warning with "OnShow
// 0".
constexpr unsigned kCloseButton = 120;

// The check box of the open text notification.
unsigned CheckBoxOf(InteractiveMessageContent* content)
{
    // 0 when no text notification content is open.
    return content ? static_cast<unsigned>(content->m_nCheckBoxID) : 0;
}

// Worked timing: 3000 ms (120 ticks) shown, 4000 ms hovered that do not count, then 1975 ms (79
// ticks) still showing "first" at 4975 ms of counted time; two more ticks pass 5000 ms and
// "second" takes its place. Pass(5050) then runs out the second one's time as well.
TEST_F(NotificationTest, TwoTextsOneAfterTheOtherLongerWhileHovered)
{
    Send(Text(1, L"first"));
    Send(Text(2, L"second"));
    EXPECT_EQ(Shown(), L"first");
    // Each send reports CommingFirstNotification, even the one that is only queued behind an open
    // window.
    EXPECT_EQ(TakeCalls(), (Calls{"CommingFirstNotification", "CommingFirstNotification"}));

    Pass(3000);
    Hover(Window());
    Pass(4000);  // paused while the pointer rests on it
    EXPECT_EQ(Shown(), L"first");
    Leave(Window());
    Pass(1975);
    EXPECT_EQ(Shown(), L"first");
    Tick(2);
    EXPECT_EQ(Shown(), L"second");
    EXPECT_EQ(HistoryTexts(), Texts{L"first"});

    Pass(5050);
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(HistoryTexts(), (Texts{L"first", L"second"}));
    // A window closing at the end of its time makes no owner call.
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(NotificationTest, DontShowIdsGoToTheHistoryTickedAndLinked)
{
    // The cookie holds a mask with bit (1 << id) per muted id: 1 << 5 is 32, as 1 << 3 gives "8"
    // in the next test.
    owner.cookies[L"RemoteControlNotificationCheckBoxes"] = L"32";  // id 5
    // A new handler, because SetUp built the first one before the cookie was set.
    Make();
    Send(Text(5, L"quiet"));
    // A muted id never opens a window and goes straight into the history.
    EXPECT_EQ(Window(), nullptr);
    Send(Text(5, L"quiet again"));
    Send(Text(6, L"loud"));
    EXPECT_EQ(Shown(), L"loud");
    EXPECT_EQ(HistoryTexts(), (Texts{L"quiet", L"quiet again"}));
    const std::vector<V2ORButton*> boxes = HistoryBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Both copies of id 5 are ticked and each is linked to the other, so one click changes both.
    EXPECT_TRUE(boxes[0]->m_bPushed && boxes[1]->m_bPushed);
    EXPECT_EQ(boxes[1]->m_linkedButtons, std::list<V2ORButton*>{boxes[0]});
    EXPECT_EQ(boxes[0]->m_linkedButtons, std::list<V2ORButton*>{boxes[1]});

    // Clearing one copy clears both and takes the id off the list.
    handler->VisibleNotificationHistory(true);
    // Emptied so the cookie written by the click is all the owner shows afterwards.
    owner.record.Clear();
    Click(handler->HistoryWindow(), boxes[1]->m_nID);
    EXPECT_FALSE(boxes[0]->m_bPushed || boxes[1]->m_bPushed);
    EXPECT_TRUE(handler->DontShowList().empty());
    // With the list empty the stored mask is "0", not an absent cookie.
    EXPECT_EQ(owner.CheckBoxCookie(), "0");
}

TEST_F(NotificationTest, TickingTheOpenWindowStoresTheIdAndClosesItHalfASecondLater)
{
    Send(Text(3, L"tick me"));
    // One second in, so the window is surely open when its check box is clicked.
    Pass(1000);
    owner.record.Clear();
    Click(Window(), CheckBoxOf(Content()));
    // Ticking id 3 stores the mask 1 << 3 = 8 at once.
    EXPECT_EQ(TakeCalls(), Calls{"SetGlobalCookie RemoteControlNotificationCheckBoxes 8"});
    EXPECT_EQ(handler->DontShowList(), std::vector<DWORD>{3});
    // 20 ticks are 500 ms and the window is still open; the 21st tick closes it.
    Tick(20);
    EXPECT_TRUE(WindowOpen());
    Tick(1);
    EXPECT_FALSE(WindowOpen());
    ASSERT_EQ(HistoryBoxes().size(), 1u);
    EXPECT_TRUE(HistoryBoxes()[0]->m_bPushed);
    EXPECT_EQ(HistoryBoxes()[0]->m_nID, static_cast<unsigned>(CheckBoxOf(Content())));

    // The next notification of that id never opens.
    Send(Text(3, L"again"));
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(HistoryTexts(), (Texts{L"tick me", L"again"}));
}

TEST_F(NotificationTest, AMessageBoxFlushesTheTextsIntoTheHistoryAndNeverEntersIt)
{
    Send(Text(1, L"open"));
    Send(Text(2, L"waiting"));
    // The box takes the window at once: the open "open" and the queued "waiting" both go to the
    // history.
    Send(Box(7, L"Save?", {{1, L"Yes"}, {2, L"No"}}));
    EXPECT_EQ(Shown(), L"Save?");
    EXPECT_EQ(HistoryTexts(), (Texts{L"open", L"waiting"}));
    // A text sent while the box is up waits behind it.
    Send(Text(3, L"after the box"));
    EXPECT_EQ(Shown(), L"Save?");
    owner.record.Clear();

    // Button 123 is the second button, so the answer carries its value 2; the queued text shows
    // next and the box adds nothing to the history.
    Click(Window(), 123);
    EXPECT_EQ(TakeCalls(), Calls{"SendNotificationAnswer 7 2"});
    EXPECT_EQ(Shown(), L"after the box");
    EXPECT_EQ(HistoryTexts(), (Texts{L"open", L"waiting"}));
}

TEST_F(NotificationTest, ARepeatedBoxIsShownAgainButQueuedOnce)
{
    Send(Box(7, L"first asking", {{1, L"OK"}}));
    const size_t queued = handler->QueueLength();
    // Same id again: the new text and buttons replace the shown ones, the queue length stays as it
    // was, and button 122 now answers with the new first value 4.
    Send(Box(7, L"asked again", {{4, L"Fine"}}));
    EXPECT_EQ(Shown(), L"asked again");
    EXPECT_EQ(handler->QueueLength(), queued);
    owner.record.Clear();
    Click(Window(), 122);
    EXPECT_EQ(TakeCalls(), Calls{"SendNotificationAnswer 7 4"});
}

TEST_F(NotificationTest, ACloseRequestClosesTheOpenIdOnly)
{
    Send(Text(1, L"one"));
    Send(Text(2, L"two"));
    // A close request for a queued id (2) or an unknown one (9) changes nothing; only the id on
    // screen is closed.
    Send(CloseRequest(2));
    Send(CloseRequest(9));
    EXPECT_EQ(Shown(), L"one");
    Send(CloseRequest(1));
    EXPECT_EQ(Shown(), L"two");
    EXPECT_EQ(HistoryTexts(), Texts{L"one"});

    // A box closed by the host is not answered.
    Send(Box(7, L"Save?", {{1, L"Yes"}}));
    // The host's close of an open box closes it, and the tick after shows that no late answer
    // follows.
    Send(CloseRequest(7));
    EXPECT_FALSE(WindowOpen());
    owner.record.Clear();
    Tick(1);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(NotificationTest, AFullScreenSwitchShowsTheOpenOneAgainInTheOtherKind)
{
    Send(Text(1, L"switching"));
    Send(Text(2, L"queued"));
    ASSERT_NE(dynamic_cast<V2ORInteractiveMessageWindow*>(Window()), nullptr);
    // Switching to full screen shows the same open text again in a popup window.
    handler->ChangeFullScreen(true, parent.get());
    EXPECT_NE(dynamic_cast<V2ORInteractiveMessageWindowPopup*>(Window()), nullptr);
    EXPECT_EQ(Shown(), L"switching");

    Send(Box(7, L"Save?", {{1, L"Yes"}, {2, L"No"}}));
    // Back out of full screen with a box open: the box comes back in the normal window and its
    // buttons still answer.
    handler->ChangeFullScreen(false, parent.get());
    EXPECT_NE(dynamic_cast<V2ORInteractiveMessageWindow*>(Window()), nullptr);
    EXPECT_EQ(Shown(), L"Save?");
    owner.record.Clear();
    Click(Window(), 123);
    EXPECT_EQ(TakeCalls(), Calls{"SendNotificationAnswer 7 2"});
}

TEST_F(NotificationTest, AnIdleWarningHidesTheBoxUntilAnswered)
{
    struct Case {
        unsigned button;
        Calls calls;
    };
    // "Flash" and "OnShow 1" come from the warning opening. Postponing answers before the warning
    // closes; disconnecting closes first and CloseRC comes last, with the box already open again.
    const Case cases[] = {
        {kDontDisconnect, {"Flash", "OnShow 1", "SendPOSTPONEPacket", "OnShow 0"}},
        {kDisconnectNow, {"Flash", "OnShow 1", "OnShow 0", "CloseRC box open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh handler for each case.
        Make();
        Send(Box(7, L"Save?", {{1, L"Yes"}, {2, L"No"}}));
        owner.record.Clear();
        handler->SendIdleMessage(60);
        EXPECT_FALSE(WindowOpen());
        ASSERT_NE(handler->IdleWindow(), nullptr);
        EXPECT_TRUE(handler->IdleWindow()->IsOpen());
        // Nothing else opens while the warning is up.
        Send(Text(1, L"meanwhile"));
        EXPECT_FALSE(WindowOpen());

        // Records, at the moment CloseRC arrives, whether the box is open then; the bare "CloseRC"
        // is removed below so only this observation is compared.
        owner.record.onCall = [&](const std::string& call) {
            if (call == "CloseRC")
                owner.record.Add(WindowOpen() ? "CloseRC box open" : "CloseRC box closed");
        };
        Click(handler->IdleWindow(), c.button);
        owner.record.onCall = nullptr;
        Calls calls = TakeCalls();
        calls.erase(std::remove(calls.begin(), calls.end(), "CloseRC"), calls.end());
        // The queued "meanwhile" text adds its own CommingFirstNotification, which does not matter
        // here.
        calls.erase(std::remove(calls.begin(), calls.end(), "CommingFirstNotification"), calls.end());
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(handler->IdleWindow()->IsOpen());
        EXPECT_EQ(Shown(), L"Save?");

        // After the warning the box answers as before (122, first button, value 1), and the queued
        // text follows.
        Click(Window(), 122);
        EXPECT_EQ(TakeCalls(), Calls{"SendNotificationAnswer 7 1"});
        EXPECT_EQ(Shown(), L"meanwhile");
    }
}

TEST_F(NotificationTest, ABoxArrivingDuringTheIdleWarningWaitsForItsAnswer)
{
    // Both windows' first two buttons are 122 and 123: the box must not open beside it.
    handler->SendIdleMessage(60);
    // The box's ids would collide with the warning's 122 and 123, so it waits until the warning is
    // answered.
    Send(Box(7, L"Save?", {{1, L"Yes"}, {2, L"No"}}));
    EXPECT_FALSE(WindowOpen());
    owner.record.Clear();
    Click(handler->IdleWindow(), kDontDisconnect);
    EXPECT_EQ(TakeCalls(), (Calls{"SendPOSTPONEPacket", "OnShow 0"}));
    EXPECT_EQ(Shown(), L"Save?");
    Click(Window(), kDisconnectNow);
    EXPECT_EQ(TakeCalls(), Calls{"SendNotificationAnswer 7 1"});
}

TEST_F(NotificationTest, TheIdleWindowCountsDownAndClosesItself)
{
    // Worked count: "---" before any tick, "(1)" after the first tick, "(0)" 40 ticks (1000 ms)
    // later with the window still open, closed after another 40 ticks.
    handler->SendIdleMessage(2);
    V2ORIdleWindow* idle = handler->IdleWindow();
    const auto caption = [&] {
        return dynamic_cast<V2ORButton*>(idle->GetElementControlByID(static_cast<int>(kDisconnectNow)))->GetText();
    };
    EXPECT_EQ(caption(), L"Disconnect Now (---)");
    Tick(1);
    EXPECT_EQ(caption(), L"Disconnect Now (1)");
    Tick(40);
    EXPECT_EQ(caption(), L"Disconnect Now (0)");
    EXPECT_TRUE(idle->IsOpen());
    Tick(40);
    EXPECT_FALSE(idle->IsOpen());
    // Closed by the count: neither ended nor postponed.
    EXPECT_EQ(TakeCalls(), (Calls{"Flash", "OnShow 1"}));

    // A warning of no seconds closes at the first tick, its caption as it was.
    handler->SendIdleMessage(0);
    Tick(1);
    EXPECT_FALSE(handler->IdleWindow()->IsOpen());
}

TEST_F(NotificationTest, TheIdleWindowsCloseButtonEndsTheWarningOnly)
{
    Send(Text(1, L"hidden"));
    handler->SendIdleMessage(60);
    owner.record.Clear();
    Click(handler->IdleWindow(), kCloseButton);
    EXPECT_EQ(TakeCalls(), Calls{"OnShow 0"});
    // The hidden text comes back and nothing reached the history.
    EXPECT_EQ(Shown(), L"hidden");
    EXPECT_EQ(HistoryTexts(), Texts{});
}

TEST_F(NotificationTest, EverythingWaitsForStartThenComesInOrder)
{
    // Holding: 300 ticks (7500 ms) open nothing and make no owner call at all, not even
    // CommingFirstNotification.
    Make(true);
    Send(Text(1, L"one"));
    Send(Text(2, L"two"));
    Send(Text(3, L"three"));
    Tick(300);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(TakeCalls().empty());
    handler->Start();
    EXPECT_EQ(Shown(), L"one");
    // 5050 ms is just past one text's time, so each pass moves to the next.
    Pass(5050);
    EXPECT_EQ(Shown(), L"two");
    Pass(5050);
    EXPECT_EQ(Shown(), L"three");
    EXPECT_EQ(HistoryTexts(), (Texts{L"one", L"two"}));

    // Stop holds again; Start shows only what was not shown yet.
    Pass(5050);
    EXPECT_FALSE(WindowOpen());
    // Nothing is open when Stop is called; the text sent after it is held through 5050 ms until
    // Start.
    handler->Stop();
    Send(Text(4, L"four"));
    Pass(5050);
    EXPECT_FALSE(WindowOpen());
    handler->Start();
    EXPECT_EQ(Shown(), L"four");
    EXPECT_EQ(HistoryTexts(), (Texts{L"one", L"two", L"three"}));
}

TEST_F(NotificationTest, TheCloseButtonClosesWithoutAnswer)
{
    Send(Box(7, L"Save?", {{1, L"Yes"}}));
    owner.record.Clear();
    // The close button leaves no answer, even a tick later, and a box does not enter the history.
    Click(Window(), kCloseButton);
    EXPECT_FALSE(WindowOpen());
    Tick(1);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(HistoryTexts().empty());
}

TEST_F(NotificationTest, TheWheelMovesTheHistoryListByTenOfItsHundredPositions)
{
    for (DWORD id = 1; id <= 8; ++id) {
        Send(Text(id, L"an entry of the history, long enough to take a couple of lines in the list"));
        // Each text is closed at once so the history fills with eight long entries, enough that
        // the scroll bar is not a ghost.
        Send(CloseRequest(id));
    }
    handler->VisibleNotificationHistory(true);
    ASSERT_TRUE(handler->HistoryWindow()->IsOpen());
    V2ORSlider* bar = handler->HistoryWindow()->List()->m_pScrollBar;
    ASSERT_FALSE(bar->m_bGhost);
    // Two events with third argument 0 move the slider to 20; one with 120 moves it back to 10:
    // ten positions a step.
    handler->ControlEventHandler(0, 17, 0, 0);
    handler->ControlEventHandler(0, 17, 0, 0);
    EXPECT_EQ(bar->GetSliderPosition(), 20);
    handler->ControlEventHandler(0, 17, 120, 0);
    EXPECT_EQ(bar->GetSliderPosition(), 10);
    // Showing a text closes the history.
    Send(Text(20, L"new"));
    EXPECT_FALSE(handler->HistoryWindow()->IsOpen());
}

}  // namespace
