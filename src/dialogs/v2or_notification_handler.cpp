// The notification handler's construction, its queue, and how it shows text
// notifications and message boxes.
#include "dialogs/v2or_notification_handler.h"

#include <algorithm>

#include "base/shown_text.h"
#include "dialogs/gtk/v2or_history_window_private.h"
#include "dialogs/gtk/v2or_interactive_message_window_private.h"
#include "dialogs/message_window_fit.h"
#include "dialogs/notification_output.h"
#include "dialogs/v2or_history_window.h"
#include "dialogs/v2or_idle_window.h"
#include "dialogs/v2or_interactive_message_window.h"
#include "dialogs/v2or_interactive_message_window_popup.h"
#include "toolkit/messages/gui_call.h"
#include "transport/kmc_context.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"

namespace {

constexpr int kMsgCheckBoxCaption = 102;  // "Don't show this alert in popup window"
constexpr int kTextWindowWidth = 317, kTextWindowHeight = 347;
constexpr int kLeastButtonWindowWidth = 270;
constexpr int kLabelAllowance = 45;
// What a window shows of a host's texts (a packet may carry megabytes): more would not
// fit a window over the page, and laying it out would stall the browser.
constexpr int kMaxTitleCharacters = 200, kMaxTextCharacters = 1000, kMaxLabelCharacters = 64;
constexpr int kMaxTextLines = 20, kMaxOneLine = 1;

// Type 1, anchored 150 px from the parent's right edge and 24 from its bottom.
V2ORLayoutWindow::PlacementProperties Placement(int width, int height)
{
    return {1, width, height, 0, 0, 0, 0, 150, 1, 24, 1};
}

// The same, at the offsets that let the window fit its area.
V2ORLayoutWindow::PlacementProperties Placement(const MessageWindowFit& fit, int height)
{
    return {1, fit.width, height, 0, 0, 0, 0, fit.offsetX, 1, fit.offsetY, 1};
}

// The least width of a window with `count` buttons: the row of buttons of their least
// width, at least 270.
int LeastButtonWindowWidth(int count)
{
    const int gaps = InteractiveMessageContent::kButtonGap * std::max(count - 1, 0);
    return std::max(kLeastButtonWindowWidth, count * InteractiveMessageContent::kButtonWidth.least + gaps);
}

void ShortenForDisplay(NotificationBase& notification)
{
    km::Shorten(notification.m_strTitle, kMaxTitleCharacters, kMaxOneLine);
    km::Shorten(notification.m_strText, kMaxTextCharacters, kMaxTextLines);
    for (CString& label : notification.m_strLabel)
        km::Shorten(label, kMaxLabelCharacters, kMaxOneLine);
}

// Resets a flag when the scope ends, however it ends.
struct FlagScope {
    explicit FlagScope(bool& flag) : flag(flag) { flag = true; }
    ~FlagScope() { flag = false; }
    bool& flag;
};

}  // namespace

NotificationWindowHalves::~NotificationWindowHalves() = default;

V2ORInteractiveMessageWindowPrivate* NotificationWindowHalves::MessageWindowHalf()
{
    return new V2ORInteractiveMessageWindowPrivate;
}

V2ORInteractiveMessageWindowPopupPrivate* NotificationWindowHalves::PopupWindowHalf()
{
    return new V2ORInteractiveMessageWindowPopupPrivate;
}

V2ORHistoryWindowPrivate* NotificationWindowHalves::HistoryWindowHalf()
{
    return new V2ORHistoryWindowPrivate;
}

V2ORNotificationHandler::V2ORNotificationHandler(void* module, GtkWidget* parent, CKMContext* messages,
                                                 INotificationCookieStore* cookies, const wchar_t* historyTitle,
                                                 std::unique_ptr<NotificationWindowHalves> halves)
    : m_pContext(std::make_unique<V2ORInstanceGlobalData>()),
      m_pMessages(messages),
      m_pCookies(cookies),
      m_pHalves(halves ? std::move(halves) : std::make_unique<NotificationWindowHalves>())
{
    m_pContext->SetInstance(module);
    m_pContext->SetHwndParent(parent);
    m_pHistoryWindow =
        new V2ORHistoryWindow(m_pContext.get(), kHistoryHeight, historyTitle, m_pHalves->HistoryWindowHalf());
    m_pHistoryWindow->SetExternalMessageTarget(this);
    LoadCheckboxesFromRegistry();
}

V2ORNotificationHandler::~V2ORNotificationHandler()
{
    // The windows report to the handler: they go before anything else of it.
    m_pContext.reset();
}

// ---- Input ----

bool V2ORNotificationHandler::SendNotification(NotificationBase* notification, bool alreadyQueued)
{
    if (!notification)
        return false;
    // What is not queued here is freed on the way out.
    std::unique_ptr<NotificationBase> owned(alreadyQueued ? nullptr : notification);
    const int kind = notification->m_nKind;
    if (kind == NotificationBase::kKindClose) {
        if (m_pCurrent && MessageWindowOpen() && m_pCurrent->m_dwId == notification->m_dwId)
            m_pMessageWindow->Close();
        return false;
    }
    if (kind != NotificationBase::kKindText && kind != NotificationBase::kKindButtons)
        return false;
    if (!alreadyQueued)
        ShortenForDisplay(*notification);
    const bool skip = IsDontShowNotificationIDList(notification->m_dwId);
    if (!alreadyQueued) {
        if (kind != NotificationBase::kKindButtons || m_bHolding)
            notification = Enqueue(std::move(owned));
        if (m_bHolding)
            return false;
        if (m_pOutput && (!m_queue.empty() || skip))
            m_pOutput->CommingFirstNotification();
    }
    if (kind == NotificationBase::kKindText)
        return ShowText(notification, skip);
    return ShowBox(notification, std::move(owned));
}

bool V2ORNotificationHandler::SendIdleMessage(int seconds)
{
    if (MessageWindowOpen()) {
        // Hidden, not closed: it comes back when the warning is answered.
        m_bHiddenByIdle = true;
        m_pMessageWindow->Close();
    }
    if (HistoryOpen())
        m_pHistoryWindow->Close();
    const CString labels[2] = {m_pMessages->GetMsg(246), m_pMessages->GetMsg(208)};
    const int width = ButtonWindowWidth(labels, 2);
    delete m_pIdleWindow;
    m_pIdleWindow = new V2ORIdleWindow(m_pContext.get(), m_pMessages->GetMsg(316), m_pMessages->GetMsg(375),
                                       labels[0], labels[1], seconds, Placement(width, 0),
                                       m_pHalves->MessageWindowHalf());
    m_pIdleWindow->SetExternalMessageTarget(this);
    m_pIdleWindow->Open(false);
    m_bIdleShown = true;
    if (m_pOutput) {
        m_pOutput->Flash();
        m_pOutput->OnShow(true);
    }
    return true;
}

void V2ORNotificationHandler::Start()
{
    if (!m_bHolding)
        return;
    m_bHolding = false;
    OfferQueued(true);
}

void V2ORNotificationHandler::Stop()
{
    m_bHolding = true;
}

void V2ORNotificationHandler::OpenNextMessageWindow()
{
    m_bHolding = false;
    OfferQueued(false);
}

void V2ORNotificationHandler::ChangeFullScreen(bool fullScreen, GtkWidget* parent)
{
    m_bFullScreen = fullScreen;
    m_pContext->SetHwndParent(parent);
    if (!MessageWindowOpen())
        return;
    // The notification on screen comes back in the window kind of the new mode.
    ShowAgain();
}

void V2ORNotificationHandler::ShowAgain()
{
    // The queue waits behind it as before.
    NotificationBase* shown = m_pCurrent;
    ++m_nSuppressOpenNext;
    m_pMessageWindow->Close();
    --m_nSuppressOpenNext;
    if (shown && FindQueued(shown))
        SendNotification(shown, true);
}

void V2ORNotificationHandler::OnMessageWindowRedrawn(V2ORLayoutWindow* window)
{
    if (window != m_pMessageWindow || !BoxOpen() || m_bRefitQueued)
        return;
    int width = 0, height = 0;
    AreaSize(width, height);
    if (width <= 1 || height <= 1 || (width == m_nFittedAreaWidth && height == m_nFittedAreaHeight))
        return;
    // The area has another size than the box was made for: the box is made again for it
    // (a text's window lives only seconds, and would enter the history twice). Not from
    // inside the window's drawing.
    m_bRefitQueued = true;
    Toolkit::queueGUICall([this, window, handler = std::weak_ptr<const void>(m_alive),
                           alive = window->aliveToken()] {
        if (handler.expired())
            return;
        m_bRefitQueued = false;
        if (!alive.expired() && window == m_pMessageWindow && BoxOpen())
            ShowAgain();
    });
}

void V2ORNotificationHandler::Update()
{
    if (MessageWindowOpen())
        m_pMessageWindow->Redraw(true);
    if (HistoryOpen())
        m_pHistoryWindow->Redraw(true);
}

void V2ORNotificationHandler::CloseAllPopups()
{
    if (HistoryOpen())
        m_pHistoryWindow->Close();
}

// ---- The queue ----

NotificationBase* V2ORNotificationHandler::Enqueue(std::unique_ptr<NotificationBase> notification)
{
    if (notification->m_nKind == NotificationBase::kKindButtons) {
        for (Queued& queued : m_queue) {
            if (queued.notification->m_nKind == NotificationBase::kKindButtons &&
                queued.notification->m_dwId == notification->m_dwId) {
                *queued.notification = std::move(*notification);
                queued.shown = false;
                return queued.notification.get();
            }
        }
    }
    m_queue.push_back({std::move(notification), false});
    NotificationBase* added = m_queue.back().notification.get();
    TrimQueue();
    return added;
}

void V2ORNotificationHandler::TrimQueue()
{
    while (m_queue.size() > kMaxKept) {
        const auto droppable = [this](const Queued& queued) {
            return queued.notification.get() != m_pCurrent && queued.notification.get() != m_pPendingBox;
        };
        auto victim = std::find_if(m_queue.begin(), m_queue.end(),
                                   [&](const Queued& queued) { return queued.shown && droppable(queued); });
        if (victim == m_queue.end())
            victim = std::find_if(m_queue.begin(), m_queue.end(), droppable);
        if (victim == m_queue.end())
            return;
        m_queue.erase(victim);
    }
}

V2ORNotificationHandler::Queued* V2ORNotificationHandler::FindQueued(const NotificationBase* notification)
{
    for (Queued& queued : m_queue)
        if (queued.notification.get() == notification)
            return &queued;
    return nullptr;
}

void V2ORNotificationHandler::MarkShown(const NotificationBase* notification)
{
    if (Queued* queued = FindQueued(notification))
        queued->shown = true;
}

void V2ORNotificationHandler::OfferQueued(bool every)
{
    if (m_bOffering) {
        m_bOfferAgain = true;
        return;
    }
    FlagScope offering(m_bOffering);
    do {
        m_bOfferAgain = false;
        std::vector<const NotificationBase*> waiting;
        for (const Queued& queued : m_queue)
            if (!queued.shown)
                waiting.push_back(queued.notification.get());
        for (const NotificationBase* notification : waiting) {
            // An offer may show, drop or refresh what comes after it.
            Queued* queued = FindQueued(notification);
            if (!queued || queued->shown)
                continue;
            SendNotification(queued->notification.get(), true);
            if (!every)
                break;
        }
        every = false;
    } while (m_bOfferAgain);
}

// ---- Showing ----

bool V2ORNotificationHandler::CanShow() const
{
    // While the idle window is up nothing else opens: its buttons have the ids of a
    // box's first two.
    return !m_bHolding && !m_bIdleShown && !m_bHiddenByIdle &&
           V2ORLayoutWindow::isVisible(m_pContext->GetHwndParent());
}

bool V2ORNotificationHandler::MessageWindowOpen() const
{
    return m_pMessageWindow && m_pMessageWindow->IsOpen();
}

bool V2ORNotificationHandler::BoxOpen() const
{
    return MessageWindowOpen() && !m_pMessageContent->m_bCopyToHistory;
}

bool V2ORNotificationHandler::HistoryOpen() const
{
    return m_pHistoryWindow->IsOpen();
}

unsigned V2ORNotificationHandler::NewIndex(DWORD id)
{
    m_historyIds[++m_nWindowCounter] = id;
    return m_nWindowCounter;
}

bool V2ORNotificationHandler::ShowText(NotificationBase* notification, bool skip)
{
    if (HistoryOpen())
        m_pHistoryWindow->Close();
    if (!CanShow())
        return true;  // it stays queued
    if (MessageWindowOpen() && (!BoxOpen() || !skip))
        return true;  // it waits for the open window
    if (skip) {
        // An open message box stays as it is.
        SendToHistoryOnly(notification);
        return true;
    }
    BuildMessageWindow(notification, kTextWindowWidth, kTextWindowWidth, true, NewIndex(notification->m_dwId));
    m_pMessageWindow->SetLifeTime(kTextLifeTimeMs);
    m_pMessageWindow->Open(false);
    MarkShown(notification);
    return true;
}

bool V2ORNotificationHandler::ShowBox(NotificationBase* notification, std::unique_ptr<NotificationBase> owned)
{
    if (HistoryOpen())
        m_pHistoryWindow->Close();
    // The open window, and the texts still waiting, pass into the history first.
    ++m_nSuppressOpenNext;
    if (MessageWindowOpen())
        m_pMessageWindow->Close();
    if (CanShow())
        FlushWaitingTexts(notification);
    --m_nSuppressOpenNext;
    if (owned)
        notification = Enqueue(std::move(owned));
    if (!CanShow())
        return true;
    m_pPendingBox = notification;
    const int count = std::clamp(notification->m_nButtons, 0, NotificationBase::kMaxButtons);
    const int width = ButtonWindowWidth(notification->m_strLabel, count);
    BuildMessageWindow(notification, width, std::min(width, LeastButtonWindowWidth(count)), false, 0);
    m_pMessageContent->m_bCopyToHistory = false;
    m_pMessageWindow->Open(false);
    MarkShown(notification);
    return true;
}

void V2ORNotificationHandler::FlushWaitingTexts(const NotificationBase* except)
{
    std::vector<NotificationBase*> waiting;
    for (const Queued& queued : m_queue)
        if (!queued.shown && queued.notification->m_nKind == NotificationBase::kKindText &&
            queued.notification.get() != except)
            waiting.push_back(queued.notification.get());
    for (NotificationBase* notification : waiting)
        CopyToHistory(notification, IsDontShowNotificationIDList(notification->m_dwId));
}

void V2ORNotificationHandler::SendToHistoryOnly(NotificationBase* notification)
{
    CopyToHistory(notification, true);
    OpenNextMessageWindow();
}

void V2ORNotificationHandler::CopyToHistory(NotificationBase* notification, bool ticked)
{
    const unsigned index = NewIndex(notification->m_dwId);
    V2ORButton* box =
        AddHistoryCopy(BuildHistoryCopy(m_pContext.get(), notification->m_strTitle, notification->m_strText,
                                        V2ORHistoryWindow::EntryWidth(), static_cast<int>(kFirstCheckBoxID + index),
                                        m_pMessages->GetMsg(kMsgCheckBoxCaption), ticked, this),
                       index, notification->m_dwId);
    // Its older copies tick with it.
    if (box && ticked)
        box->Push(true);
    MarkShown(notification);
}

int V2ORNotificationHandler::ButtonWindowWidth(const CString* labels, int count)
{
    // The style the window's builder leaves for its button row.
    V2ORStyleSheet* style = m_pContext->GetGlobalStyleSheet();
    style->m_pFont = &gG2Font;
    style->m_eTextFlags = static_cast<V2OR::TextFlags>(0x21);
    int captions = 0, row = InteractiveMessageContent::kButtonGap * std::max(count - 1, 0);
    for (int i = count - 1; i >= 0; --i) {
        captions += V2ORStaticText::CalcRequiredSize(m_pContext.get(), labels[i]).width + kLabelAllowance;
        row += MessageButtonWidth(m_pContext.get(), labels[i]);
    }
    return std::max({captions, kLeastButtonWindowWidth, row});
}

void V2ORNotificationHandler::AreaSize(int& width, int& height) const
{
    V2OR::Rect area{};
    width = height = 0;
    if (V2ORLayoutWindow::getWindowRect(m_pContext->GetHwndParent(), &area)) {
        width = area.right - area.left;
        height = area.bottom - area.top;
    }
    // The full-screen window covers the screen, also before it is laid out.
    if (m_bFullScreen && (width <= 1 || height <= 1) &&
        V2ORLayoutWindow::getScreenRect(m_pContext->GetHwndParent(), &area)) {
        width = area.right - area.left;
        height = area.bottom - area.top;
    }
}

void V2ORNotificationHandler::BuildMessageWindow(NotificationBase* notification, int width, int least,
                                                 bool hasCheckBox, unsigned index)
{
    const bool text = hasCheckBox;
    const int count = text ? 0 : std::clamp(notification->m_nButtons, 0, NotificationBase::kMaxButtons);
    const CString caption = text ? m_pMessages->GetMsg(kMsgCheckBoxCaption) : CString();
    const int checkBoxId = text ? static_cast<int>(kFirstCheckBoxID + index) : 0;
    // The host's texts as they fit the area now, in the style the builder measures the
    // button row in.
    int areaWidth = 0, areaHeight = 0;
    AreaSize(areaWidth, areaHeight);
    m_nFittedAreaWidth = areaWidth;
    m_nFittedAreaHeight = areaHeight;
    m_pContext->GetGlobalStyleSheet()->m_pFont = &gG2Font;
    const MessageWindowFit fit = FitMessageWindow(m_pContext.get(), notification->m_strTitle, notification->m_strLabel,
                                                  count, width, least, areaWidth, areaHeight);
    const CString* labels = fit.labels;
    const auto placement = Placement(fit, text ? kTextWindowHeight : 0);
    V2ORLayoutWindow* window;
    InteractiveMessageContent* content;
    if (m_bFullScreen) {
        auto* popup = new V2ORInteractiveMessageWindowPopup(
            m_pContext.get(), fit.title, notification->m_strText, count, labels[0], labels[1], labels[2], labels[3],
            static_cast<int>(kMessageWindowID), placement, hasCheckBox, checkBoxId, caption,
            m_pHalves->PopupWindowHalf());
        window = popup;
        content = popup;
    } else {
        auto* child = new V2ORInteractiveMessageWindow(
            m_pContext.get(), fit.title, notification->m_strText, count, labels[0], labels[1], labels[2], labels[3],
            static_cast<int>(kMessageWindowID), placement, hasCheckBox, checkBoxId, caption,
            m_pHalves->MessageWindowHalf());
        window = child;
        content = child;
    }
    content->FitHeight(fit.mostHeight);
    // The history copy shows the title whole, wrapped at its own width.
    content->m_strTitle = notification->m_strTitle;
    window->SetExternalMessageTarget(this);
    window->onRedrawn = [this, window] { OnMessageWindowRedrawn(window); };
    if (m_pMessageWindow)
        Retire(m_pMessageWindow);
    m_pMessageWindow = window;
    m_pMessageContent = content;
    m_nMessageWindowIndex = index;
    m_pCurrent = notification;
}

void V2ORNotificationHandler::Retire(V2ORLayoutWindow* window)
{
    // Never at once: the window may be inside its own event handling further up.
    Toolkit::queueGUICall([window, alive = window->aliveToken()] {
        if (!alive.expired())
            delete window;
    });
}
