// The session start: the instance's main window was created on the browser's socket.
#include "plugin/controller/loopback_rule.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "plugin/proxy_password.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"

bool ZARUVerOziv::onCreateMainWindow(Toolkit::MainWindow* mainWindow, int width, int height)
{
    TK_TRACE();
    if (!m_bHostGiven) {
        TK_LOG("the page named no host: no session\n");
        return true;
    }
    // One session per instance: a stopped controller, or one whose session runs, starts
    // nothing more.
    if (!m_bAlive.load() || m_pTask.load()) {
        TK_LOG("a session was started already\n");
        return true;
    }
    if (LeavesForLoopbackPage())
        return true;
    StartSession(mainWindow, width, height);
    return true;
}

bool ZARUVerOziv::onDestroyMainWindow()
{
    TK_TRACE();
    m_bMainWindowCreated = 0;
    return false;
}

bool ZARUVerOziv::LeavesForLoopbackPage()
{
    const LoopbackPageAddresses page{m_szIPHostPublic, m_szIPHostPrivate, m_szIPClientPublic};
    if (!BrowserRunsOnHost(m_szHost, page))
        return false;
    TK_LOG("the browser runs on the host: the loopback page\n");
    SetLocation(LoopbackPageAddress(m_strRCViewOnly), L"_self", L"");
    // Later sizes of the area start nothing either.
    m_bHostGiven = 0;
    return true;
}

void ZARUVerOziv::StartSession(Toolkit::MainWindow* mainWindow, int width, int height)
{
    LoadMsgs();
    g_ProxyPassword.Init();

    m_wndCanvas.setKMContext(this);
    if (!m_wndCanvas.CreateCanvas(mainWindow, width, height))
        TK_LOG("the canvas was not created: the session shows no picture\n");

    CRCTask* task = new CRCTask(this, CString());
    m_pTask = task;
    task->Create();
    m_wndCanvas.SetTask(task);

    m_pToolbar = NewToolbarHandler();
    m_pToolbar->SetKMContext(this);
    m_toolbarSlot.Set(m_pToolbar);

    m_bMainWindowCreated = 1;
}
