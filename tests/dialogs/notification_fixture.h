// What the notification tests share: the handler's recording owner (every output call in
// order, the global cookies in memory), recording halves for its windows, notifications
// as the session makes them, and the handler on a parent that is never on the screen,
// whose time passes through the windows' 25 ms tick.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/notification_cookie_store.h"
#include "dialogs/notification_output.h"
#include "dialogs/v2or_notification_handler.h"
#include "fixed_host.h"
#include "session/notification_base.h"
#include "support/call_record.h"
#include "test_windows.h"
#include "transport/kmc_context.h"

class InteractiveMessageContent;
class V2ORButton;
class V2ORLayoutElement;

namespace dialogs_test {

// The handler's owner: "SendNotificationAnswer 7 2", "SendPOSTPONEPacket",
// "CommingFirstNotification", "CloseRC", "Flash", "OnShow 1", and
// "SetGlobalCookie NAME VALUE" for every cookie stored (kept in `cookies`).
class RecordingNotificationOwner : public INotificationOutputInterface, public INotificationCookieStore {
public:
    void SendNotificationAnswer(int id, int answer) override;
    void SendPOSTPONEPacket() override;
    void CommingFirstNotification() override;
    void CloseRC() override;
    void Flash() override;
    void OnShow(bool shown) override;
    bool GetGlobalCookie(const CString& name, CString& value) override;
    void SetGlobalCookie(const CString& name, const CString& value) override;

    std::vector<std::string> Calls() { return record.Calls(); }
    // The stored don't-show mask as text ("" when none).
    std::string CheckBoxCookie() const;

    km_test::CallRecord record;
    std::map<std::wstring, std::wstring> cookies;
};

// Halves that record into the journal instead of touching GTK: "message ...", "popup ...",
// "history ..." lines, and "<name> paint W H" for each background painted.
class RecordingNotificationHalves : public NotificationWindowHalves {
public:
    explicit RecordingNotificationHalves(widgets_test::Journal& journal) : m_journal(journal) {}
    V2ORInteractiveMessageWindowPrivate* MessageWindowHalf() override;
    V2ORInteractiveMessageWindowPopupPrivate* PopupWindowHalf() override;
    V2ORHistoryWindowPrivate* HistoryWindowHalf() override;

private:
    widgets_test::Journal& m_journal;
};

// Notifications as the session makes them from packet 126: the title is text 163.
NotificationBase* Text(DWORD id, const wchar_t* text);
// A message box with buttons of (value, label).
NotificationBase* Box(DWORD id, const wchar_t* text, std::vector<std::pair<int, const wchar_t*>> buttons);
NotificationBase* CloseRequest(DWORD id);

// The English catalogue.
class EnglishTexts : public CKMContext {
public:
    EnglishTexts() { LoadMsgs(); }
};

// The element's centre in its window's visible coordinates.
void CentreOf(const V2ORLayoutElement* element, int& x, int& y);

// The handler over a parent that is never shown, with recording halves; a test on the
// screen overrides Parent and Halves.
class NotificationTest : public testing::Test {
protected:
    NotificationTest();
    ~NotificationTest() override;
    void SetUp() override { Make(); }

    virtual GtkWidget* Parent() { return parent.get(); }
    virtual std::unique_ptr<NotificationWindowHalves> Halves();
    // A new handler (the old one goes first), started unless `holding`.
    void Make(bool holding = false);
    void Send(NotificationBase* notification) { handler->SendNotification(notification, false); }
    // Ticks of 25 ms of every window of the handler's context, each processing its
    // queue afterwards; windows retired on the way go at the end.
    void Tick(int count = 1);
    void Pass(int milliseconds) { Tick(milliseconds / 25); }
    // Runs the main loop until the deferred work queued so far has run.
    static void Settle();

    V2ORLayoutWindow* Window() const { return handler->MessageWindow(); }
    InteractiveMessageContent* Content() const;
    bool WindowOpen() const { return Window() && Window()->IsOpen(); }
    // The text of the open message window ("" when none is open).
    std::wstring Shown() const;
    // A press and release of the left button over the element of the window with that id.
    void Click(V2ORLayoutWindow* window, unsigned id);
    // The pointer comes to rest over the window, or leaves it.
    void Hover(V2ORLayoutWindow* window);
    void Leave(V2ORLayoutWindow* window);
    // The texts of the history's copies, oldest first, and the copies' check boxes.
    std::vector<std::wstring> HistoryTexts() const;
    std::vector<V2ORButton*> HistoryBoxes() const;
    // The owner's calls so far, emptying the record.
    std::vector<std::string> TakeCalls();

    widgets_test::Journal journal;
    widgets_test::UnshownFixed parent{1000, 700};
    EnglishTexts texts;
    RecordingNotificationOwner owner;
    std::unique_ptr<V2ORNotificationHandler> handler;
};

}  // namespace dialogs_test
