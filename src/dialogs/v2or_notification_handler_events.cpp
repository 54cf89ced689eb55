// The notification handler's answers to its windows: the message-box buttons, the idle
// window's two buttons and its closing, a message window closing, the history and its
// check boxes, the wheel and the parent's moves.
#include <algorithm>

#include "dialogs/notification_output.h"
#include "dialogs/v2or_history_window.h"
#include "dialogs/v2or_idle_window.h"
#include "dialogs/v2or_interactive_message_window.h"
#include "dialogs/v2or_notification_handler.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_slider.h"

namespace {

constexpr unsigned kFirstButtonID = InteractiveMessageContent::kFirstButtonID;
constexpr int kWheelStep = 10;  // of the scroll bar's 100 positions

}  // namespace

int32_t V2ORNotificationHandler::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long)
{
    if (event == ControlEventReleased && id >= kFirstButtonID && id < kFirstButtonID + 4)
        return OnButtonReleased(static_cast<int>(id - kFirstButtonID));
    if (event == ControlEventWindowClosed && id == kMessageWindowID)
        return OnCloseActualMessageWindow();
    if (event == ControlEventWheel)
        return OnWheel(a);
    if (event == ControlEventParentMoved)
        return UpdateWindows();
    if ((event == ControlEventPushed || event == ControlEventReleased) && id >= kFirstCheckBoxID)
        return OnCheckboxChange(id - kFirstCheckBoxID, event == ControlEventPushed);
    if (event == ControlEventWindowClosed && id == 0 && m_bIdleShown && m_pIdleWindow && !m_pIdleWindow->IsOpen())
        OnIdleWindowClosed();
    return 0;
}

int32_t V2ORNotificationHandler::OnButtonReleased(int button)
{
    if (button <= 1 && m_bIdleShown && m_pIdleWindow && m_pIdleWindow->IsVisible()) {
        if (button == 1 && m_pOutput)
            m_pOutput->SendPOSTPONEPacket();
        EndIdle();
        // Last: the owner may end everything in answer.
        if (button == 0 && m_pOutput)
            m_pOutput->CloseRC();
        return 0;
    }
    NotificationBase* box = m_pPendingBox;
    if (!box)
        return 0;
    m_pPendingBox = nullptr;
    if (button < box->m_nButtons && m_pOutput)
        m_pOutput->SendNotificationAnswer(static_cast<int>(box->m_dwId), box->m_nValue[button]);
    if (MessageWindowOpen())
        m_pMessageWindow->Close();
    return 0;
}

int32_t V2ORNotificationHandler::OnCloseActualMessageWindow()
{
    // Hidden by the idle window: it is not done with, and nothing opens meanwhile.
    if (m_bHiddenByIdle)
        return 1;
    const bool openNext = m_nSuppressOpenNext == 0;
    // A box closed for good is no longer awaited (a hidden or re-shown one still is).
    if (openNext && m_pMessageContent && !m_pMessageContent->m_bCopyToHistory)
        m_pPendingBox = nullptr;
    CloseMessageWindow(openNext);
    return 1;
}

void V2ORNotificationHandler::CloseMessageWindow(bool openNext)
{
    AddMessageWindowToHistory();
    if (openNext)
        OpenNextMessageWindow();
}

void V2ORNotificationHandler::AddMessageWindowToHistory()
{
    if (!m_pMessageWindow || !m_pMessageContent->m_bCopyToHistory || !m_pCurrent)
        return;
    AddHistoryCopy(m_pMessageContent->GetWindowForHistory(V2ORHistoryWindow::EntryWidth()), m_nMessageWindowIndex,
                   m_pCurrent->m_dwId);
}

V2ORButton* V2ORNotificationHandler::AddHistoryCopy(V2ORControl* copy, unsigned index, DWORD id)
{
    m_pHistoryWindow->Add(copy);
    auto* box = dynamic_cast<V2ORButton*>(copy->GetElementControlByID(static_cast<int>(kFirstCheckBoxID + index)));
    if (box) {
        // Pushed together from now on: ticking or clearing one copy of the id does all.
        for (const HistoryCopy& other : m_historyCopies) {
            if (other.id != id || !other.box || other.box == box)
                continue;
            other.box->m_linkedButtons.push_back(box);
            box->m_linkedButtons.push_back(other.box);
        }
    }
    m_historyCopies.push_back({index, id, box});
    TrimHistory();
    return box;
}

void V2ORNotificationHandler::TrimHistory()
{
    const auto overfull = [this] {
        return m_historyCopies.size() > kMaxKept ||
               (m_historyCopies.size() > 1 && m_pHistoryWindow->ContentHeight() > kMaxHistoryContentHeight);
    };
    if (!overfull())
        return;
    while (overfull()) {
        const HistoryCopy oldest = m_historyCopies.front();
        m_historyCopies.pop_front();
        if (oldest.box)
            for (V2ORButton* linked : oldest.box->m_linkedButtons)
                if (linked && linked != oldest.box)
                    linked->m_linkedButtons.remove(oldest.box);
        m_pHistoryWindow->RemoveOldest();
    }
    // The ids of check boxes that no copy and no window carries any more.
    unsigned lowest = m_historyCopies.front().index;
    for (const HistoryCopy& copy : m_historyCopies)
        lowest = std::min(lowest, copy.index);
    if (m_nMessageWindowIndex != 0)
        lowest = std::min(lowest, m_nMessageWindowIndex);
    m_historyIds.erase(m_historyIds.begin(), m_historyIds.lower_bound(lowest));
}

int32_t V2ORNotificationHandler::OnCheckboxChange(unsigned index, bool ticked)
{
    const auto found = m_historyIds.find(index);
    if (found == m_historyIds.end())
        return 0;
    if (!ticked) {
        RemoveDontShowNotificationIDList(found->second);
        return 0;
    }
    AddDontShowNotificationIDList(found->second);
    // The open notification goes half a second later.
    if (MessageWindowOpen())
        m_pMessageWindow->SetLifeTime(kTickedLifeTimeMs);
    return 0;
}

int32_t V2ORNotificationHandler::OnWheel(unsigned long a)
{
    if (V2ORSlider* bar = m_pHistoryWindow->List()->m_pScrollBar)
        bar->Scroll(a > 0 ? -kWheelStep : kWheelStep);
    return 0;
}

int32_t V2ORNotificationHandler::UpdateWindows()
{
    if (m_pMessageWindow && m_pMessageWindow->IsVisible())
        m_pMessageWindow->Redraw(true);
    if (m_pHistoryWindow->IsVisible())
        m_pHistoryWindow->Redraw(true);
    if (m_pIdleWindow && m_pIdleWindow->IsVisible())
        m_pIdleWindow->Redraw(true);
    return 0;
}

void V2ORNotificationHandler::VisibleNotificationHistory(bool show)
{
    if (m_pHistoryWindow->List()->IsEmpty())
        return;
    if (!show) {
        if (HistoryOpen())
            m_pHistoryWindow->Close();
        return;
    }
    if (MessageWindowOpen())
        m_pMessageWindow->Close();
    m_pHistoryWindow->Open(false);
    m_pHistoryWindow->SetFocus();
    m_pHistoryWindow->List()->Refresh();
}

// ---- The idle window ----

void V2ORNotificationHandler::OnIdleWindowClosed()
{
    m_bIdleShown = false;
    if (m_pIdleWindow->SecondsLeft() > 0) {
        // Its close button: nothing is ended or postponed, but the warning is over.
        if (m_pOutput)
            m_pOutput->OnShow(false);
    } else {
        // The count ran out: the host ends the session; what the window hid stays closed.
        m_bHiddenByIdle = false;
    }
    ResumeAfterIdle();
}

void V2ORNotificationHandler::EndIdle()
{
    m_bIdleShown = false;
    m_pIdleWindow->Close();
    if (m_pOutput)
        m_pOutput->OnShow(false);
    ResumeAfterIdle();
}

void V2ORNotificationHandler::ResumeAfterIdle()
{
    if (m_bHiddenByIdle) {
        m_bHiddenByIdle = false;
        if (m_pMessageWindow)
            m_pMessageWindow->Open(false);
        return;
    }
    // What came meanwhile waited for the warning.
    if (!m_bHolding)
        OfferQueued(false);
}
