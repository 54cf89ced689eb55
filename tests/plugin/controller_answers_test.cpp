// The controller's answers: the notification handler made with the toolbar and fed with
// the host's boxes and idle warnings, its answers reaching the host; the shared OnShow of
// the dialog and the inactivity window; the local clipboard going to a host that asked.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller_session_fixture.h"
#include "dialogs/v2or_idle_window.h"
#include "dialogs/v2or_notification_handler.h"
#include "session/task/rc_task.h"
#include "support/xclip.h"
#include "toolkit/messages/messages.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"

namespace {

using plugin_test::CallsStartingWith;
using plugin_test::ControllerPage;
using plugin_test::HostParameters;
using plugin_test::WatchedInstance;
using Lines = std::vector<std::string>;
using ControllerAnswers = plugin_test::ControllerSession;

constexpr unsigned kFirstButton = 122;

bool Sensitive(WatchedInstance& plugin)
{
    return gtk_widget_is_sensitive(plugin.GetCanvas().get());
}

// The host's box waits in the handler until the dialog is hidden; its first button
// answers the host with its value; an answer of 0 sends nothing; the inactivity window's
// "Don't Disconnect" asks the host to wait.
TEST_F(ControllerAnswers, TheHostsBoxAndIdleWarningAreAnsweredThroughTheHandler)
{
    ASSERT_NO_FATAL_FAILURE(Start({"MSGBOX id=7 text=Save buttons=2:Yes,0:No",
                                   transport_test::Waiting("EXPECT RCTL 314"), "IDLE seconds=30",
                                   transport_test::Waiting("EXPECT RCTL 316")}));
    V2ORNotificationHandler* handler = plugin->GetNotificationHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->m_pOutput, static_cast<INotificationOutputInterface*>(plugin));
    ASSERT_NE(handler->GetUIContext(), nullptr);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return handler->QueueLength() == 1; }));
    EXPECT_TRUE(handler->IsHolding()) << "held while the dialog is up";
    EXPECT_EQ(handler->MessageWindow(), nullptr);

    plugin->SendNotificationAnswer(7, 0);
    plugin->OnShow(true);
    plugin->OnShow(false);
    EXPECT_FALSE(handler->IsHolding());
    ASSERT_NE(handler->MessageWindow(), nullptr);
    handler->ControlEventHandler(kFirstButton, ControlEventReleased, 0, 0);
    EXPECT_EQ(WaitForHost("MSGBOXANSWER"), "1 7 2");

    ASSERT_TRUE(km_test::RunLoopUntil([&] { return handler->IdleWindow() && handler->IdleWindow()->IsVisible(); }));
    // The inactivity window holds the canvas and the toolbar while it is up.
    EXPECT_FALSE(Sensitive(*plugin));
    handler->ControlEventHandler(kFirstButton + 1, ControlEventReleased, 0, 0);
    EXPECT_EQ(WaitForHost("POSTPONE"), "1 ok");
    ASSERT_FALSE(WaitForHost("SCRIPT-DONE").empty());
    EXPECT_TRUE(Sensitive(*plugin)) << "its closing gave them back";
    EXPECT_EQ(host->SeenEvents("MSGBOXANSWER"), Lines{"1 7 2"}) << "the answer 0 sent nothing";
}

// OnShow: shown disables the canvas and the toolbar; hidden lets the handler show what
// it holds and enables both again, with the resize nudge.
TEST_F(ControllerAnswers, OnShowHoldsAndReleasesTheCanvasAndTheToolbar)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    V2ORNotificationHandler* handler = plugin->GetNotificationHandler();
    ASSERT_NE(handler, nullptr);
    struct Row {
        bool shown;
        bool sensitive;
        const char* toolbar;
        bool holding;
    } rows[] = {{true, false, "EnableToolbar 0", true}, {false, true, "EnableToolbar 1", false},
                {true, false, "EnableToolbar 0", false}, {false, true, "EnableToolbar 1", false}};
    for (const Row& row : rows) {
        plugin->calls->Clear();
        plugin->OnShow(row.shown);
        km_test::RunLoopFor(50);
        EXPECT_EQ(Sensitive(*plugin), row.sensitive) << row.shown;
        EXPECT_EQ(CallsStartingWith(plugin->calls->Calls(), {"EnableToolbar"}), Lines{row.toolbar});
        EXPECT_EQ(handler->IsHolding(), row.holding);
    }
}

// A quick connection: the dialog is hidden before the toolbar exists. Nothing is enabled
// then, and the toolbar, built disabled afterwards, stays so until the dialog (or the
// inactivity window) is shown and hidden again.
TEST(ControllerAnswersEarly, ADialogHiddenBeforeTheToolbarEnablesNothing)
{
    ControllerPage page;
    WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(9));
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    ASSERT_NE(plugin.GetTask(), nullptr);
    gtk_widget_set_sensitive(plugin.GetCanvas().get(), FALSE);
    plugin.calls->Clear();
    plugin.OnShow(false);
    EXPECT_FALSE(Sensitive(plugin));
    EXPECT_TRUE(plugin.calls->Calls().empty());

    EXPECT_TRUE(Toolkit::MessageCreateToolbar().sendTo(&plugin));
    ASSERT_NE(plugin.GetNotificationHandler(), nullptr);
    EXPECT_EQ(CallsStartingWith(plugin.calls->Calls(), {"EnableToolbar"}), Lines{"EnableToolbar 0"});
    EXPECT_FALSE(Sensitive(plugin));
    plugin.OnShow(true);
    plugin.OnShow(false);
    EXPECT_EQ(CallsStartingWith(plugin.calls->Calls(), {"EnableToolbar"}),
              (Lines{"EnableToolbar 0", "EnableToolbar 0", "EnableToolbar 1"}));
    km_test::RunLoopFor(50);
    EXPECT_TRUE(Sensitive(plugin));
    // The host's notices without a handler are freed (LeakSanitizer checks).
}

// The host's notices reach no handler before the toolbar: the records are freed there.
TEST(ControllerAnswersEarly, NoticesBeforeTheToolbarAreDropped)
{
    ControllerPage page;
    WatchedInstance& plugin = page.Start<WatchedInstance>(HostParameters(9));
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    auto* notice = new NotificationBase();
    notice->m_nKind = NotificationBase::kKindText;
    EXPECT_TRUE(plugin.onSendNotification(notice));
    EXPECT_TRUE(plugin.onIddleImminent(30));
    EXPECT_EQ(plugin.GetNotificationHandler(), nullptr);
}

TEST(ControllerAnswersEarly, AClipboardChangeWithoutASessionDoesNothing)
{
    ControllerPage page;
    KMRemoteControlMoz& plugin = page.Start({});
    plugin.ClipboardChanged();
    km_test::XclipCopy copy("text");
    EXPECT_TRUE(copy.ok());
}

// Another program's copy goes to the host once it asked; once the user untick clipboard
// sync, copies stay here until the host asks again.
TEST_F(ControllerAnswers, ClipboardChangesGoToTheHostWhileItWantsThem)
{
    ASSERT_NO_FATAL_FAILURE(
        Start({"WANTCLIPBOARD", "BARRIER", transport_test::Waiting("EXPECT RCTL 315 u32:1,0"),
               transport_test::Waiting("EXPECT CLIP 309")}));
    ASSERT_FALSE(WaitForHost("BARRIER").empty());
    {
        km_test::XclipCopy copy("h\xc3\xa9llo");
        ASSERT_TRUE(copy.ok());
        EXPECT_EQ(WaitForHost("CLIPBOARD"), "1 13 plain 12 6800e9006c006c006f000000");
    }
    plugin->SyncClipboardCleared();
    {
        km_test::XclipCopy copy("other");
        ASSERT_TRUE(copy.ok());
        km_test::RunLoopFor(500);
    }
    plugin->OnSendChatMessage(L"x");
    ASSERT_FALSE(WaitForHost("SCRIPT-DONE").empty());
    EXPECT_EQ(host->SeenEvents("CLIPBOARD").size(), 1u);
}

}  // namespace
