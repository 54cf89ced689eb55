// The notifications scene: the notification handler over the host's container with its
// real windows, the English texts and an owner that prints what it is told.
//
// notify [--kind text|box1|box4|idle|history]: once the host is shown the handler gets a
// text notification (the default), a message box with one or four buttons, the
// inactivity warning of 60 seconds, or three texts that pass into the history, which it
// then shows. Once the window is on the screen the scene prints it as
// "WINDOW 1 <xid> <x> <y> <w> <h>" (the history as "WINDOW 2 ..."), its buttons (122-125),
// check boxes (10001 and up) and close button (120) as ELEMENT lines, and what the handler
// tells its owner as "ANSWER <id> <value>", "POSTPONE", "CLOSERC", "SHOWN 0|1", "FLASH"
// and "COOKIE <value>".
// Commands: "text ID WORDS..." and "box ID LABEL..." (values 1, 2, ...) hand over another
// notification, "close ID" withdraws one, "idle N" warns of N seconds, "history 0|1" hides
// or shows the history, "fullscreen 0|1" switches the windows' kind.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "dialogs/notification_cookie_store.h"
#include "dialogs/notification_output.h"
#include "dialogs/v2or_history_window.h"
#include "dialogs/v2or_idle_window.h"
#include "dialogs/v2or_notification_handler.h"
#include "scenes.h"
#include "session/notification_base.h"
#include "transport/kmc_context.h"
#include "uidemo_host.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_simple_container.h"

namespace uidemo {

namespace {

constexpr unsigned kMessageWindow = 1, kHistoryWindow = 2;

class NotifyScene : public INotificationOutputInterface, public INotificationCookieStore {
public:
    explicit NotifyScene(UiDemoHost& host) : m_host(host) { m_texts.LoadMsgs(); }
    ~NotifyScene() override { m_handler.reset(); }
    NotifyScene(const NotifyScene&) = delete;
    NotifyScene& operator=(const NotifyScene&) = delete;

    // The handler, once the host is on the screen (its closed windows are not shown with
    // the host's window), and what the scene shows first; false for an unknown kind.
    bool start(const std::string& kind)
    {
        m_handler = std::make_unique<V2ORNotificationHandler>(nullptr, m_host.container(), &m_texts, this,
                                                              m_texts.GetMsg(129).GetString());
        m_handler->m_pOutput = this;
        addCommands();
        m_handler->Start();
        if (kind == "text") {
            text(3, L"The printer of the remote computer is now connected to this computer.");
        } else if (kind == "box1") {
            box(7, L"The remote user asks you to keep the session open.", {L"OK"});
        } else if (kind == "box4") {
            box(7, L"Save the changes to the document before it is closed?", {L"Yes", L"No", L"Cancel", L"Help"});
        } else if (kind == "idle") {
            m_handler->SendIdleMessage(60);
        } else if (kind == "history") {
            const wchar_t* past[] = {L"The clipboard is now shared with the remote computer.",
                                     L"The remote computer's screen was blanked.",
                                     L"The remote user locked the keyboard."};
            for (DWORD id = 1; id <= 3; ++id) {
                text(id, past[id - 1]);
                close(id);
            }
            m_handler->VisibleNotificationHistory(true);
        } else {
            return false;
        }
        report();
        return true;
    }

    void SendNotificationAnswer(int id, int answer) override { m_host.say("ANSWER %d %d", id, answer); }
    void SendPOSTPONEPacket() override { m_host.say("POSTPONE"); }
    void CommingFirstNotification() override {}
    void CloseRC() override { m_host.say("CLOSERC"); }
    void Flash() override { m_host.say("FLASH"); }
    void OnShow(bool shown) override
    {
        m_host.say("SHOWN %d", shown ? 1 : 0);
        if (!shown)
            m_handler->Start();
    }
    bool GetGlobalCookie(const CString& name, CString& value) override
    {
        (void)name;
        value = m_cookie;
        return !m_cookie.IsEmpty();
    }
    void SetGlobalCookie(const CString&, const CString& value) override
    {
        m_cookie = value;
        m_host.say("COOKIE %s", km::EncodeUtf8(value.GetString()).c_str());
    }

private:
    void text(DWORD id, const wchar_t* words)
    {
        auto* notification = new NotificationBase;
        notification->m_nKind = NotificationBase::kKindText;
        notification->m_dwId = id;
        notification->m_strTitle = m_texts.GetMsg(163);
        notification->m_strText = words;
        m_handler->SendNotification(notification, false);
    }
    void box(DWORD id, const wchar_t* words, const std::vector<std::wstring>& labels)
    {
        auto* notification = new NotificationBase;
        notification->m_nKind = NotificationBase::kKindButtons;
        notification->m_dwId = id;
        notification->m_strTitle = m_texts.GetMsg(163);
        notification->m_strText = words;
        for (size_t i = 0; i < labels.size() && i < NotificationBase::kMaxButtons; ++i) {
            notification->m_strLabel[i] = labels[i].c_str();
            notification->m_nValue[i] = static_cast<int>(i) + 1;
            notification->m_nButtons = static_cast<int>(i) + 1;
        }
        m_handler->SendNotification(notification, false);
    }
    void close(DWORD id)
    {
        auto* notification = new NotificationBase;
        notification->m_nKind = NotificationBase::kKindClose;
        notification->m_dwId = id;
        m_handler->SendNotification(notification, false);
    }

    // Prints the window that shows, once it is on the screen, with its controls.
    void report()
    {
        V2ORLayoutWindow* window = nullptr;
        unsigned number = kMessageWindow;
        if (m_handler->HistoryWindow()->IsOpen()) {
            window = m_handler->HistoryWindow();
            number = kHistoryWindow;
        } else if (m_handler->IdleWindow() && m_handler->IdleWindow()->IsOpen()) {
            window = m_handler->IdleWindow();
        } else if (m_handler->MessageWindow() && m_handler->MessageWindow()->IsOpen()) {
            window = m_handler->MessageWindow();
        }
        if (!window)
            return;
        GtkWidget* widget = *window;
        if (!m_host.waitUntil([widget] { return widget->window && gdk_window_is_viewable(widget->window); }))
            return;
        m_host.settle();
        m_host.reportWindow(number, widget->window);
        reportControls(window, window);
        if (auto* close = window->GetOverlayedElementControlByID(120))
            m_host.reportElement(120, window->m_nPlacedX + close->x, window->m_nPlacedY + close->y,
                                 close->element->m_nActualWidth, close->element->m_nActualHeight);
    }
    void reportControls(V2ORLayoutWindow* window, V2ORLayoutElement* parent)
    {
        for (V2ORLayoutElement* element : parent->m_children) {
            reportControls(window, element);
            if (!dynamic_cast<V2ORButton*>(element))
                continue;
            const int x = window->m_nPlacedX + element->m_nPosX - window->m_nPosX - window->LeftOffset();
            const int y = window->m_nPlacedY + element->m_nPosY - window->m_nPosY;
            m_host.reportElement(element->m_nID, x, y, element->m_nActualWidth, element->m_nActualHeight);
        }
    }

    void addCommands()
    {
        const auto number = [](const std::vector<std::string>& arguments, size_t index) {
            return index < arguments.size() ? std::atoi(arguments[index].c_str()) : 0;
        };
        const auto words = [](const std::vector<std::string>& arguments, size_t from) {
            std::string joined;
            for (size_t i = from; i < arguments.size(); ++i)
                joined += (joined.empty() ? "" : " ") + arguments[i];
            return km::DecodeUtf8(joined);
        };
        m_host.addCommand("text", [=, this](const std::vector<std::string>& arguments) {
            text(static_cast<DWORD>(number(arguments, 0)), words(arguments, 1).c_str());
            report();
        });
        m_host.addCommand("box", [=, this](const std::vector<std::string>& arguments) {
            std::vector<std::wstring> labels;
            for (size_t i = 1; i < arguments.size(); ++i)
                labels.push_back(km::DecodeUtf8(arguments[i]));
            box(static_cast<DWORD>(number(arguments, 0)), L"A question of the host", labels);
            report();
        });
        m_host.addCommand("close", [=, this](const std::vector<std::string>& arguments) {
            close(static_cast<DWORD>(number(arguments, 0)));
        });
        m_host.addCommand("idle", [=, this](const std::vector<std::string>& arguments) {
            m_handler->SendIdleMessage(number(arguments, 0));
            report();
        });
        m_host.addCommand("history", [=, this](const std::vector<std::string>& arguments) {
            m_handler->VisibleNotificationHistory(number(arguments, 0) != 0);
            report();
        });
        m_host.addCommand("fullscreen", [=, this](const std::vector<std::string>& arguments) {
            m_handler->ChangeFullScreen(number(arguments, 0) != 0, m_host.container());
            report();
        });
    }

    UiDemoHost& m_host;
    CKMContext m_texts;
    CString m_cookie;
    std::unique_ptr<V2ORNotificationHandler> m_handler;
};

}  // namespace

bool BuildNotifyScene(UiDemoHost& host)
{
    const std::string kind = host.option("kind", "text");
    NotifyScene* scene = host.keep(std::make_unique<NotifyScene>(host));
    host.onReady([scene, kind] {
        if (!scene->start(kind))
            std::fprintf(stderr, "uidemo: unknown kind '%s'\n", kind.c_str());
    });
    return true;
}

}  // namespace uidemo
