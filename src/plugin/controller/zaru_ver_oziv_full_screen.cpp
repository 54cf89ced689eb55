// Full screen and the end of the session, as the toolbar's buttons (and the dialog's and
// the inactivity window's answers) ask for them. Each rebuilds or tears down the toolbar,
// which would delete the very button whose handler asks: so each request runs once, from
// the GUI loop, after the handler has returned, and not at all once the controller has
// stopped.
#include "plugin/browser_plugin_area.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "session/notices/rc_onthefly.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"
#include "toolkit/messages/gui_call.h"
#include "toolkit/windows/main_window.h"

void ZARUVerOziv::FullScreenON()
{
    TK_TRACE();
    QueueToolbarRebuild(&ZARUVerOziv::EnterFullScreen);
}

void ZARUVerOziv::FullScreenOFF()
{
    TK_TRACE();
    QueueToolbarRebuild(&ZARUVerOziv::LeaveFullScreen);
}

void ZARUVerOziv::CloseRC()
{
    TK_TRACE();
    QueueToolbarRebuild(&ZARUVerOziv::EndSession);
}

void ZARUVerOziv::QueueToolbarRebuild(void (ZARUVerOziv::*step)())
{
    if (!*m_pAliveToken)
        return;
    Toolkit::queueGUICall([this, alive = m_pAliveToken, step] {
        if (*alive)
            (this->*step)();
    });
}

bool ZARUVerOziv::FullScreenChangeAllowed()
{
    if (!m_pToolbar || !GetTask()) {
        TK_LOG("full-screen change dropped: no session\n");
        return false;
    }
    if (m_pToolbar->IsFullscreenChangeBlocked()) {
        TK_LOG("full-screen change blocked: the end-of-session question is open\n");
        return false;
    }
    return true;
}

void ZARUVerOziv::EnterFullScreen()
{
    TK_TRACE();
    if (!FullScreenChangeAllowed())
        return;
    CRCTask* task = GetTask();
    // The canvas moves to another window: what the host holds down is released first.
    m_wndCanvas.OnSwitchWindow();
    if (Toolkit::MainWindow* mainWindow = m_wndCanvas.getMainWindow())
        mainWindow->setFullscreen(true);
    m_pToolbar->CleanUp();
    ReleaseInput();
    m_pToolbar->Create(m_hModule, *GetHWND(), &task->GetOptions(), &m_sessionParameters.m_strMachine,
                       IToolbarHandlerInputInterface::DISPLAY_FULLSCREEN);
    // The new toolbar asks for the quick links.
    m_pToolbar->SetOutputTarget(this);
    ToolbarRebuilt(*task, 1);
    SetFocusOnCanvas();
    task->LockInput();
    MoveNotifications(true);
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.onSetCursor();
}

void ZARUVerOziv::LeaveFullScreen()
{
    TK_TRACE();
    if (!FullScreenChangeAllowed())
        return;
    CRCTask* task = GetTask();
    m_wndCanvas.OnSwitchWindow();
    if (Toolkit::MainWindow* mainWindow = m_wndCanvas.getMainWindow())
        mainWindow->setFullscreen(false);
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.redraw();
    m_pToolbar->CleanUp();
    ReleaseInput();
    m_pToolbar->SetOutputTarget(this);
    m_pToolbar->Create(m_hModule, *GetHWND(), &task->GetOptions(), &m_sessionParameters.m_strMachine,
                       IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    m_pToolbar->Update(true);
    m_pToolbar->UpdateSize();
    ToolbarRebuilt(*task, 0);
    MoveNotifications(false);
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.onSetCursor();
}

void ZARUVerOziv::ToolbarRebuilt(CRCTask& task, int fullScreen)
{
    // The main window's switch laid the canvas out around the old toolbar: once more
    // around the new one (over the whole area in full screen, below the band after).
    ToolbarSizeChanged();
    task.FullScreenModeChanged(fullScreen);
    // The host's option items and the screen lists go to the new toolbar again.
    if (CRCOnTheFlyHandler* items = task.GetOnTheFlyHandler())
        items->UpdateAll();
    task.UpdateToolBar();
}

void ZARUVerOziv::EndSession()
{
    TK_TRACE();
    if (m_pToolbar && m_pToolbar->IsInFullscreenMode())
        LeaveFullScreen();
    if (m_pToolbar && m_pToolbar->WasCreated())
        m_pToolbar->CleanUp();
    // The dialog goes with the session: once that is gone, there is none to hide.
    if (GetTask() && m_pConnectDlg)
        m_pConnectDlg->Show(0);
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.DisableCanvasWnd();
    if (m_pToolbar)
        m_pToolbar->EnableToolbar(false);
    // The session ends when the page goes and takes the instance with it.
    SetLocation(L"/main.html", L"_top", L"");
}
