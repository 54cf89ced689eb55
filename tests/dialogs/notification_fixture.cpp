/*
 * Helpers behind the notification tests: a recording owner that turns each callback into a text
 * line and keeps cookies in a map, recording window halves that journal paints, opens and
 * placements instead of drawing, and builders for text, button and close notifications.
 * NotificationTest creates the handler through Make with whatever halves Halves() supplies, drives
 * its windows' timers with Tick, drains the GLib default context with Settle, and clicks by
 * calling a window's mouse handlers directly. Every step that may close a window checks its alive
 * token first, because a click or a timer can destroy the window it was sent to. The history
 * helpers walk the list's content entries, skipping separators for the texts.
 */
#include "notification_fixture.h"

#include <glib.h>

#include "dialogs/gtk/v2or_history_window_private.h"
#include "dialogs/gtk/v2or_interactive_message_window_private.h"
#include "dialogs/interactive_message_content.h"
#include "dialogs/v2or_history_window.h"
#include "dialogs/v2or_interactive_message_window.h"
#include "dialogs/v2or_interactive_message_window_popup.h"
#include "base/utf8_text.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_separator.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_static_text.h"

namespace dialogs_test {

namespace {

std::string Utf8(const CString& text)
{
    return km::EncodeUtf8(text.GetString());
}

// A recording half of a notification window, which also journals its backgrounds.
template <typename Base>
class RecordingNotificationHalf : public widgets_test::RecordingHalfOf<Base> {
public:
    using widgets_test::RecordingHalfOf<Base>::RecordingHalfOf;
    // No drawing happens; only "paint w h" is noted, so tests can count how often each size was
    // painted; the other arguments are ignored.
    void DrawSelfBackground(V2ORDevice*, int width, int height, int, int, int) override
    {
        this->note("paint " + widgets_test::Words({width, height}));
    }
};

class RecordingMessagePopupHalf : public RecordingNotificationHalf<V2ORInteractiveMessageWindowPopupPrivate> {
public:
    using RecordingNotificationHalf::RecordingNotificationHalf;
    // Marks the popup shown and notes "open" without mapping anything.
    void Open(bool) override
    {
        m_bShown = true;
        note("open");
    }
    // Notes the placement it was asked for, leaving the popup where it is; the last two arguments
    // are not recorded.
    void putWindowToScreen(int x, int y, int width, int height, int leftOffset, double, int) override
    {
        note("put " + widgets_test::Words({x, y, width, height, leftOffset}));
    }
};

}  // namespace

// Each owner callback appends one line; tests match these lines, such as "SendNotificationAnswer
// 40 11".
void RecordingNotificationOwner::SendNotificationAnswer(int id, int answer)
{
    record.Add("SendNotificationAnswer " + std::to_string(id) + " " + std::to_string(answer));
}

void RecordingNotificationOwner::SendPOSTPONEPacket() { record.Add("SendPOSTPONEPacket"); }

void RecordingNotificationOwner::CommingFirstNotification() { record.Add("CommingFirstNotification"); }

void RecordingNotificationOwner::CloseRC() { record.Add("CloseRC"); }

void RecordingNotificationOwner::Flash() { record.Add("Flash"); }

void RecordingNotificationOwner::OnShow(bool shown) { record.Add(shown ? "OnShow 1" : "OnShow 0"); }

// Returns false and leaves value untouched when the name was never set.
bool RecordingNotificationOwner::GetGlobalCookie(const CString& name, CString& value)
{
    const auto found = cookies.find(name.GetString());
    if (found == cookies.end())
        return false;
    value = found->second.c_str();
    return true;
}

// Stored for later reads and also recorded in UTF-8 as one call line.
void RecordingNotificationOwner::SetGlobalCookie(const CString& name, const CString& value)
{
    cookies[name.GetString()] = value.GetString();
    record.Add("SetGlobalCookie " + Utf8(name) + " " + Utf8(value));
}

// Empty when the cookie was never set, which tests can tell apart from a stored "0".
std::string RecordingNotificationOwner::CheckBoxCookie() const
{
    const auto found = cookies.find(L"RemoteControlNotificationCheckBoxes");
    return found == cookies.end() ? "" : km::EncodeUtf8(found->second);
}

// Each factory returns a fresh half writing to the shared journal under its own tag.
V2ORInteractiveMessageWindowPrivate* RecordingNotificationHalves::MessageWindowHalf()
{
    return new RecordingNotificationHalf<V2ORInteractiveMessageWindowPrivate>(m_journal, "message");
}

V2ORInteractiveMessageWindowPopupPrivate* RecordingNotificationHalves::PopupWindowHalf()
{
    return new RecordingMessagePopupHalf(m_journal, "popup");
}

V2ORHistoryWindowPrivate* RecordingNotificationHalves::HistoryWindowHalf()
{
    return new RecordingNotificationHalf<V2ORHistoryWindowPrivate>(m_journal, "history");
}

NotificationBase* Text(DWORD id, const wchar_t* text)
{
    auto* notification = new NotificationBase;
    notification->m_nKind = NotificationBase::kKindText;
    notification->m_dwId = id;
    // Fetched once from message 163 and reused as the title of every text notification.
    static const CString title = EnglishTexts().GetMsg(163);
    notification->m_strTitle = title;
    notification->m_strText = text;
    return notification;
}

NotificationBase* Box(DWORD id, const wchar_t* text, std::vector<std::pair<int, const wchar_t*>> buttons)
{
    NotificationBase* notification = Text(id, text);
    notification->m_nKind = NotificationBase::kKindButtons;
    // The count stays as given even past kMaxButtons, while only the first kMaxButtons values and
    // labels are copied.
    notification->m_nButtons = static_cast<int>(buttons.size());
    for (size_t i = 0; i < buttons.size() && i < NotificationBase::kMaxButtons; ++i) {
        notification->m_nValue[i] = buttons[i].first;
        notification->m_strLabel[i] = buttons[i].second;
    }
    return notification;
}

NotificationBase* CloseRequest(DWORD id)
{
    // A close request carries only its kind and the id of the notification to withdraw.
    auto* notification = new NotificationBase;
    notification->m_nKind = NotificationBase::kKindClose;
    notification->m_dwId = id;
    return notification;
}

void CentreOf(const V2ORLayoutElement* element, int& x, int& y)
{
    V2ORLayoutWindow* window = element->m_pLayoutWindow;
    // Converts the element's layout position to window-local coordinates; an element at (130, 80),
    // 60 by 24, in a window at (100, 50) with no left offset gives (60, 42).
    x = element->m_nPosX - window->m_nPosX - window->LeftOffset() + element->m_nActualWidth / 2;
    y = element->m_nPosY - window->m_nPosY + element->m_nActualHeight / 2;
}

NotificationTest::NotificationTest()
{
    // The handler shows nothing over a parent that GTK does not count as visible.
    gtk_widget_show(parent.get());
}

std::unique_ptr<NotificationWindowHalves> NotificationTest::Halves()
{
    return std::make_unique<RecordingNotificationHalves>(journal);
}

NotificationTest::~NotificationTest()
{
    // The handler goes before the loop is drained, so sources its windows left behind run while
    // the fixture's other members still exist.
    handler.reset();
    Settle();
}

void NotificationTest::Make(bool holding)
{
    // The old handler is destroyed and the loop drained first, so two handlers never exist at
    // once; holding leaves the new one unstarted.
    handler.reset();
    Settle();
    handler = std::make_unique<V2ORNotificationHandler>(nullptr, Parent(), &texts, &owner,
                                                        texts.GetMsg(129).GetString(), Halves());
    handler->m_pOutput = &owner;
    if (!holding)
        handler->Start();
}

void NotificationTest::Tick(int count)
{
    for (int i = 0; i < count; ++i) {
        // Windows are gathered with their alive tokens before any timer fires, because a timer
        // event may close windows and change both lists.
        std::vector<std::pair<V2ORLayoutWindow*, std::weak_ptr<const void>>> windows;
        V2ORInstanceGlobalData* context = handler->GetUIContext();
        for (V2ORLayoutChildWindow* window : context->GetChildWindowList())
            windows.emplace_back(window, window->aliveToken());
        for (V2ORLayoutPopupWindow* window : context->GetPopupWindowList())
            windows.emplace_back(window, window->aliveToken());
        for (const auto& [window, alive] : windows) {
            if (alive.expired())
                continue;
            window->PrivTimerEvent();
            // The message queue is processed only if the timer event left the window alive.
            if (!alive.expired())
                window->getWindowImpl()->processMessageQueue();
        }
    }
    Settle();
}

void NotificationTest::Settle()
{
    // Non-blocking iterations repeat until nothing is pending, so it returns without waiting.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

InteractiveMessageContent* NotificationTest::Content() const
{
    return dynamic_cast<InteractiveMessageContent*>(Window());
}

std::wstring NotificationTest::Shown() const
{
    return WindowOpen() ? std::wstring(Content()->m_strText.GetString()) : std::wstring();
}

void NotificationTest::Click(V2ORLayoutWindow* window, unsigned id)
{
    ASSERT_NE(window, nullptr);
    int x = 0, y = 0;
    if (V2ORLayoutWindow::OverlayedElement* overlay = window->GetOverlayedElementControlByID(static_cast<int>(id))) {
        // An overlay is hit at its centre from the overlay's own coordinates; other elements
        // through CentreOf.
        x = overlay->x + overlay->element->m_nActualWidth / 2;
        y = overlay->y + overlay->element->m_nActualHeight / 2;
    } else {
        V2ORLayoutElement* element = window->GetElementControlByID(static_cast<int>(id));
        ASSERT_NE(element, nullptr) << "no element " << id;
        CentreOf(element, x, y);
    }
    // Move, press and release each run only while the window lives, since a press or release may
    // close it.
    const auto alive = window->aliveToken();
    const auto step = [&](auto event) {
        if (alive.expired())
            return;
        event();
        if (!alive.expired())
            window->getWindowImpl()->processMessageQueue();
    };
    step([&] { window->PrivMouseMoveEvent(0, x, y); });
    step([&] { window->PrivMouseLeftButtonDownEvent(1, x, y); });
    step([&] { window->PrivMouseLeftButtonUpEvent(0, x, y); });
    Settle();
}

void NotificationTest::Hover(V2ORLayoutWindow* window)
{
    // Moves the pointer to (10, 10) in window coordinates, inside the window.
    window->PrivMouseMoveEvent(0, 10, 10);
    window->getWindowImpl()->processMessageQueue();
}

void NotificationTest::Leave(V2ORLayoutWindow* window)
{
    window->PrivMouseLeaveEvent();
    window->getWindowImpl()->processMessageQueue();
}

std::vector<std::wstring> NotificationTest::HistoryTexts() const
{
    std::vector<std::wstring> texts;
    for (V2ORLayoutElement* entry : handler->HistoryWindow()->List()->m_pContent->m_children) {
        if (dynamic_cast<V2ORSeparator*>(entry))
            continue;
        std::wstring text;
        // The entry's text is its last static text; an entry without one yields an empty string.
        for (V2ORLayoutElement* part : entry->m_children)
            if (auto* label = dynamic_cast<V2ORStaticText*>(part))
                text = label->m_text;
        texts.push_back(text);
    }
    return texts;
}

std::vector<V2ORButton*> NotificationTest::HistoryBoxes() const
{
    std::vector<V2ORButton*> boxes;
    // Every button of every entry, in list order, so back() is the newest entry's last button.
    for (V2ORLayoutElement* entry : handler->HistoryWindow()->List()->m_pContent->m_children)
        for (V2ORLayoutElement* part : entry->m_children)
            if (auto* box = dynamic_cast<V2ORButton*>(part))
                boxes.push_back(box);
    return boxes;
}

std::vector<std::string> NotificationTest::TakeCalls()
{
    std::vector<std::string> calls = owner.Calls();
    // Clearing the record means the next call returns only what happened after this one.
    owner.record.Clear();
    return calls;
}

}  // namespace dialogs_test
