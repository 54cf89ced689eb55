// The connecting dialog's answers to the controller (IConnectingFlowOutputInterface), on
// the GUI thread. The cancel and the options page's confirmation come through the
// context's hooks (CancelConnect, StartConnect) instead.
#include "dialogs/v2or_notification_handler.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"

void ZARUVerOziv::ConnectionOptionsChange(int, bool) { TK_TRACE(); }
void ZARUVerOziv::OnCancel(int) { TK_TRACE(); }

void ZARUVerOziv::OnContinue(int)
{
    TK_TRACE();
    CRCTask* task = GetTask();
    if (!task)
        return;
    // The tick presets the dialog of the next session.
    const bool autoClose = m_pConnectDlg && m_pConnectDlg->GetAutoClose();
    task->SetGlobalCookie(L"DorAvivConnDlgAutoClose", autoClose ? L"1" : L"0");
}

void ZARUVerOziv::OnShowDetails(int) { TK_TRACE(); }

void ZARUVerOziv::OnClose(int)
{
    TK_TRACE();
    CloseRC();
}

// Shared with the inactivity window: while one of them is up the user answers it, not
// the session; once it is gone the toolbar and the canvas take input.
void ZARUVerOziv::OnShow(bool shown)
{
    TK_TRACE();
    // Before the toolbar was built nothing is enabled yet: that waits for the next time
    // the dialog or the inactivity window is shown and hidden.
    if (!m_pNotificationHandler)
        return;
    if (shown) {
        if (m_wndCanvas.IsOpen())
            m_wndCanvas.DisableCanvasWnd();
        if (m_pToolbar)
            m_pToolbar->EnableToolbar(false);
        return;
    }
    // Notifications held back so far may show now.
    m_pNotificationHandler->Start();
    EnableCanvas();
    if (CRCTask* task = GetTask())
        task->OnConnDlgClosing();
    NudgeMainWindow();
    FocusCanvas();
}
