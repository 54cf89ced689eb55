// The notification handler: made with the toolbar, fed with the host's message boxes and
// idle warnings, moved between child and popup windows with full screen; its answers go
// to the session, and its don't-show ticks live in the session's global cookie.
#include <algorithm>

#include "dialogs/v2or_notification_handler.h"
#include "plugin/browser_plugin_area.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"
#include "widgets/v2or_global_event_handler.h"
#include "widgets/v2or_instance_global_data.h"

namespace {

constexpr int kMsgHistoryTitle = 129;  // "Connection Alert History"

}  // namespace

std::unique_ptr<V2ORNotificationHandler> ZARUVerOziv::NewNotificationHandler(GtkWidget* parent,
                                                                              const CString& historyTitle)
{
    return std::make_unique<V2ORNotificationHandler>(m_hModule, parent, this, this, historyTitle.GetString());
}

void ZARUVerOziv::CreateNotificationHandler()
{
    if (m_pNotificationHandler)
        return;
    m_pNotificationHandler = NewNotificationHandler(*GetHWND(), GetMsg(kMsgHistoryTitle));
    if (!m_pNotificationHandler)
        return;
    if (V2ORInstanceGlobalData* context = m_pNotificationHandler->GetUIContext())
        context->SetGlobalEventHandler(m_pGlobalEventHandler.get());
    m_pNotificationHandler->m_pOutput = this;
}

void ZARUVerOziv::MoveNotifications(bool fullScreen)
{
    if (m_pNotificationHandler)
        m_pNotificationHandler->ChangeFullScreen(fullScreen, *GetHWND());
}

bool ZARUVerOziv::onSendNotification(NotificationBase* notification)
{
    TK_TRACE();
    // The record is ours now: the handler takes it, or it goes here.
    if (m_pNotificationHandler) {
        m_pNotificationHandler->SendNotification(notification, false);
    } else {
        TK_LOG("dropped: no notification handler\n");
        delete notification;
    }
    return true;
}

bool ZARUVerOziv::onIddleImminent(DWORD seconds)
{
    TK_TRACE();
    if (m_pNotificationHandler)
        m_pNotificationHandler->SendIdleMessage(static_cast<int>(std::min<DWORD>(seconds, 0x7FFFFFFF)));
    else
        TK_LOG("dropped: no notification handler\n");
    return true;
}

// ---- The handler's answers ----

void ZARUVerOziv::SendNotificationAnswer(int id, int answer)
{
    TK_TRACE();
    TK_LOG("the message box %d answered: %d\n", id, answer);
    // An answer of 0 sends nothing (the session's rule).
    if (CRCTask* task = GetTask())
        task->RcMsgBoxDismissed(id, answer);
}

void ZARUVerOziv::SendPOSTPONEPacket()
{
    TK_TRACE();
    if (CRCTask* task = GetTask())
        task->SendPOSTPONEPacket();
}

void ZARUVerOziv::CommingFirstNotification() { TK_TRACE(); }
void ZARUVerOziv::Flash() { TK_TRACE(); }

// ---- The handler's cookies ----

bool ZARUVerOziv::GetGlobalCookie(const CString& name, CString& value)
{
    CRCTask* task = GetTask();
    return task && task->GetGlobalCookie(name, value);
}

void ZARUVerOziv::SetGlobalCookie(const CString& name, const CString& value)
{
    if (CRCTask* task = GetTask())
        task->SetGlobalCookie(name, value);
}
