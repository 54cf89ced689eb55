// V2ORNotificationHandler turns what the host pushes at the user into windows over the
// plug-in area and reports the user's reactions to its owner (the controller):
//
// - Text notifications and message boxes (a NotificationBase each, which the handler
//   owns from SendNotification on) are queued and shown one at a time in a message window,
//   a child window or, in full screen, a popup. A text closes itself after 5 s (counted
//   while it is shown and the pointer is not over it) and leaves a compact copy in the
//   history window; a box stays until one of its buttons answers it.
// - A text's check box asks not to show that id in a window again: the ids 0-31 are kept
//   across sessions as bits of the global cookie "RemoteControlNotificationCheckBoxes"
//   (a signed decimal), higher ids for the session. Such notifications go straight to the
//   history, ticked.
// - The inactivity warning shows the idle window, whose buttons end the session or ask
//   the host to wait; a message window that it hides comes back afterwards.
//
// Everything that arrives before Start is held and shown afterwards in order. The queue
// and the history keep the newest 200 entries (shown ones are dropped first). GUI thread
// only; no locks. Closing a window reports back at once, so most operations re-enter the
// handler: each reads its state again after a Close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "base/cstring.h"
#include "dialogs/notification_input.h"
#include "platform/system/win_types.h"
#include "session/notification_base.h"
#include "widgets/ig2ui_control_command_target.h"

class CKMContext;
class INotificationCookieStore;
class INotificationOutputInterface;
class InteractiveMessageContent;
class V2ORButton;
class V2ORControl;
class V2ORHistoryWindow;
class V2ORHistoryWindowPrivate;
class V2ORIdleWindow;
class V2ORInstanceGlobalData;
class V2ORInteractiveMessageWindowPopupPrivate;
class V2ORInteractiveMessageWindowPrivate;
class V2ORLayoutWindow;

// Makes the GTK halves of the handler's windows: the real ones; tests hand in recording
// ones.
class NotificationWindowHalves {
public:
    virtual ~NotificationWindowHalves();
    virtual V2ORInteractiveMessageWindowPrivate* MessageWindowHalf();
    virtual V2ORInteractiveMessageWindowPopupPrivate* PopupWindowHalf();
    virtual V2ORHistoryWindowPrivate* HistoryWindowHalf();
};

class V2ORNotificationHandler : public IG2UIControlCommandTarget, public INotificationInputInterface {
public:
    static constexpr unsigned kMessageWindowID = 121;
    static constexpr unsigned kFirstCheckBoxID = 10000;  // check box n is 10000 + n, n from 1
    static constexpr int kTextLifeTimeMs = 5000;
    static constexpr int kTickedLifeTimeMs = 500;
    static constexpr int kHistoryHeight = 200;
    static constexpr size_t kMaxKept = 200;  // queue entries, and history copies
    // The history list draws all its entries into one pixmap, which the X server makes at
    // most 32767 pixels high.
    static constexpr int kMaxHistoryContentHeight = 30000;

    // The UI context on the parent widget (a GtkFixed) and the history window, closed;
    // then the don't-show list from the cookie. Texts come from `messages`, the cookie
    // from `cookies`; neither may be null. The owner sets m_pOutput right after.
    V2ORNotificationHandler(void* module, GtkWidget* parent, CKMContext* messages, INotificationCookieStore* cookies,
                            const wchar_t* historyTitle, std::unique_ptr<NotificationWindowHalves> halves = nullptr);
    // The UI context goes first, with every window; then the notifications.
    ~V2ORNotificationHandler() override;

    // The events of all its windows and of the history copies' check boxes.
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;
    bool SendNotification(NotificationBase* notification, bool alreadyQueued) override;
    bool SendIdleMessage(int seconds) override;
    void Stop() override;
    void CloseAllPopups() override;
    void OpenNextMessageWindow() override;
    void ChangeFullScreen(bool fullScreen, GtkWidget* parent) override;
    void Update() override;

    // Ends holding and offers every queued notification not yet shown, in order.
    void Start();
    // Shows (closing an open message window first) or hides the history window; nothing
    // while the history is empty.
    void VisibleNotificationHistory(bool show);

    // The UI context (the owner installs its global event handler in it).
    V2ORInstanceGlobalData* GetUIContext() const { return m_pContext.get(); }
    // The latest message window (open or not), the idle and the history window; null
    // while none was built.
    V2ORLayoutWindow* MessageWindow() const { return m_pMessageWindow; }
    V2ORIdleWindow* IdleWindow() const { return m_pIdleWindow; }
    V2ORHistoryWindow* HistoryWindow() const { return m_pHistoryWindow; }
    const std::vector<DWORD>& DontShowList() const { return m_dontShow; }
    size_t QueueLength() const { return m_queue.size(); }
    size_t HistoryLength() const { return m_historyCopies.size(); }
    bool IsHolding() const { return m_bHolding; }

    INotificationOutputInterface* m_pOutput = nullptr;  // the owner's; no call without it

private:
    struct Queued {
        std::unique_ptr<NotificationBase> notification;
        bool shown = false;
    };
    // A copy in the history list: its check box's index, the notification's id.
    struct HistoryCopy {
        unsigned index;
        DWORD id;
        V2ORButton* box;  // null without one
    };

    // ---- Queue and showing (v2or_notification_handler.cpp) ----
    // Appends the notification and returns the queued record; a message box whose id is
    // queued already refreshes that record instead (the new one is freed).
    NotificationBase* Enqueue(std::unique_ptr<NotificationBase> notification);
    // Drops entries past the newest 200: shown ones first, never the one on screen or
    // the pending box.
    void TrimQueue();
    Queued* FindQueued(const NotificationBase* notification);
    void MarkShown(const NotificationBase* notification);
    // Not holding, no idle window up nor a window it hid waiting to come back, the
    // parent widget visible.
    bool CanShow() const;
    bool MessageWindowOpen() const;
    bool BoxOpen() const;
    bool HistoryOpen() const;
    bool ShowText(NotificationBase* notification, bool skip);
    bool ShowBox(NotificationBase* notification, std::unique_ptr<NotificationBase> owned);
    // Offers queued notifications not shown yet: the first one, or every one in order.
    // Offers that a nested call asks for run in the outermost loop, not on the stack.
    void OfferQueued(bool every);
    // The texts still waiting go into the history (ticked when their id is not to be
    // shown), without a window.
    void FlushWaitingTexts(const NotificationBase* except);
    // A don't-show notification: a ticked copy in the history, then the next one.
    void SendToHistoryOnly(NotificationBase* notification);
    // A copy of the notification into the history without a window, counted as shown.
    void CopyToHistory(NotificationBase* notification, bool ticked);
    // A new index for a text's check box, noting the notification's id under it.
    unsigned NewIndex(DWORD id);
    // A message window for the notification: a popup in full screen, else a child. It
    // wants `width` pixels of width and needs `least` for its buttons; it fits the area
    // (FitMessageWindow), its text cut to the area's height.
    void BuildMessageWindow(NotificationBase* notification, int width, int least, bool hasCheckBox, unsigned index);
    // The size of the area the message windows are shown in (0 x 0 when unknown).
    void AreaSize(int& width, int& height) const;
    // The open message window closes and its notification is offered again, to come back
    // in a new window.
    void ShowAgain();
    // An open box whose area changed its size is made again for it (from the main loop).
    void OnMessageWindowRedrawn(V2ORLayoutWindow* window);
    // The width of a window with these button captions: the captions and the row fit.
    int ButtonWindowWidth(const CString* labels, int count);
    // A window that will not be shown again goes, later, from the main loop.
    static void Retire(V2ORLayoutWindow* window);

    // ---- Events and history (v2or_notification_handler_events.cpp) ----
    int32_t OnButtonReleased(int button);
    int32_t OnCloseActualMessageWindow();
    void CloseMessageWindow(bool openNext);
    void AddMessageWindowToHistory();
    // Adds the copy to the history, links its check box with the other copies of the
    // same id and trims the history; the copy's check box, or null.
    V2ORButton* AddHistoryCopy(V2ORControl* copy, unsigned index, DWORD id);
    void TrimHistory();
    int32_t OnCheckboxChange(unsigned index, bool ticked);
    int32_t OnWheel(unsigned long a);
    int32_t UpdateWindows();
    // The idle window closed without one of its buttons.
    void OnIdleWindowClosed();
    // The idle window goes: OnShow(false), then ResumeAfterIdle.
    void EndIdle();
    // The window the idle window hid comes back; without one, the queue goes on.
    void ResumeAfterIdle();

    // ---- The don't-show list (v2or_notification_handler_dont_show.cpp) ----
    bool IsDontShowNotificationIDList(DWORD id) const;
    void AddDontShowNotificationIDList(DWORD id);
    void RemoveDontShowNotificationIDList(DWORD id);
    void SaveCheckboxesToRegistry(DWORD id, bool set);
    void LoadCheckboxesFromRegistry();

    std::unique_ptr<V2ORInstanceGlobalData> m_pContext;
    std::deque<Queued> m_queue;                  // in order of arrival
    std::vector<DWORD> m_dontShow;
    std::map<unsigned, DWORD> m_historyIds;      // check-box index -> notification id
    std::deque<HistoryCopy> m_historyCopies;     // as in the history list, oldest first
    NotificationBase* m_pCurrent = nullptr;      // the message window's notification
    V2ORHistoryWindow* m_pHistoryWindow = nullptr;
    V2ORLayoutWindow* m_pMessageWindow = nullptr;
    InteractiveMessageContent* m_pMessageContent = nullptr;  // the same window's content
    unsigned m_nMessageWindowIndex = 0;          // its check box's index; 0 without one
    V2ORIdleWindow* m_pIdleWindow = nullptr;
    NotificationBase* m_pPendingBox = nullptr;   // the box whose answer is awaited
    bool m_bHolding = true;
    bool m_bHiddenByIdle = false;                // the message window waits for the idle window
    bool m_bIdleShown = false;                   // the idle window is up and not yet answered
    CKMContext* m_pMessages;
    INotificationCookieStore* m_pCookies;
    unsigned m_nWindowCounter = 0;
    uint32_t m_nDontShowMask = 0;
    bool m_bFullScreen = false;
    int m_nFittedAreaWidth = 0, m_nFittedAreaHeight = 0;  // the area the message window fits
    bool m_bRefitQueued = false;
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);  // expires with the handler
    int m_nSuppressOpenNext = 0;                 // closes that must not open the next one
    bool m_bOffering = false, m_bOfferAgain = false;
    std::unique_ptr<NotificationWindowHalves> m_pHalves;
};
