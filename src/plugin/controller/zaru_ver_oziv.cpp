/*
 * ZARUVerOziv owns a session task, the toolbar handler, the connecting dialog and the canvas. The
 * task pointer is atomic: hooks and the clipboard callback load it and call through when it is
 * set, and Stop swaps it to null before killing and deleting the task. SSL_Init and clipboard
 * observation in the constructor are undone in the destructor, which also calls Stop.
 */
#include "plugin/controller/zaru_ver_oziv.h"

#include "dialogs/v2or_notification_handler.h"
#include "plugin/browser_plugin_area.h"
#include "session/task/rc_task.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/log.h"
#include "toolkit/rect.h"
#include "transport/ssl_handler.h"
#include "widgets/v2or_global_event_handler.h"

namespace {

// The connecting dialog's option ticks as GETSETTINGS answers them.
constexpr int kSettingPrinter = 1 << 0;
constexpr int kSettingClipboard = 1 << 1;
constexpr int kSettingRemember = 1 << 2;

}  // namespace

ZARUVerOziv::ZARUVerOziv()
{
    m_strAppName = L"DorAviv";
    CSSLHandler::SSL_Init();
    CClipboard::AddClipboardObserver(this);
}

ZARUVerOziv::~ZARUVerOziv()
{
    // The observer goes first, so no clipboard change reaches the task while Stop tears it down.
    CClipboard::RemoveClipboardObserver(this);
    Stop();
    ReleaseInput();
    CSSLHandler::SSL_Cleanup();
}

IToolbarHandlerInputInterface* ZARUVerOziv::NewToolbarHandler()
{
    return new V2ORToolBarHandler();
}

void ZARUVerOziv::Stop()
{
    TK_TRACE();
    // The session decodes nothing more while its windows go: the host's backlog would hold
    // the teardown (a paint waits for the renderer the session thread is drawing into).
    if (CRCTask* task = m_pTask.load())
        task->StopDecoding();
    // Both the member flag and the token it points to are cleared before anything is destroyed.
    m_bAlive = false;
    *m_pAliveToken = false;
    m_toolbarSlot.Stop();
    closeToWorkers();

    if (m_pConnectDlg)
        m_pConnectDlg->DestroyWindows();
    if (m_pToolbar)
        m_pToolbar->CleanUp();
    m_pNotificationHandler.reset();
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.DestroyCanvas();
    // The exchange makes Stop repeatable: a later call, as from the destructor, finds null and
    // deletes nothing, and loads from other calls see null from here on.
    if (CRCTask* task = m_pTask.exchange(nullptr)) {
        // The session's thread is joined first; the session's teardown detaches it and
        // its renderer from the canvas.
        task->Kill();
        delete task;
    }
    if (m_pToolbar) {
        // The slot is emptied before the handler is deleted, so it never names freed memory.
        m_toolbarSlot.Set(nullptr);
        delete m_pToolbar;
        m_pToolbar = nullptr;
    }
}

// ---- The context's hooks ----

void ZARUVerOziv::ConnLog(const wchar_t* text)
{
    if (CRCTask* task = m_pTask.load())
        task->ConnLog(text);
}

void ZARUVerOziv::ConnErrorLog(const wchar_t* text)
{
    ConnLog(text);
}

void ZARUVerOziv::CancelConnect()
{
    TK_TRACE();
    CRCTask* task = m_pTask.load();
    // With no task, or while still connecting, cancel drops the connection. Afterwards it only
    // records the dialog's auto-close tick as "1" or "0" and hides the dialog.
    if (!task || task->GetState() == CRCTask::kStateConnecting) {
        DropConnection(0);
        return;
    }
    const bool autoClose = m_pConnectDlg && m_pConnectDlg->GetAutoClose();
    task->SetGlobalCookie(L"DorAvivConnDlgAutoClose", autoClose ? L"1" : L"0");
    if (m_pConnectDlg)
        m_pConnectDlg->Show(0);
}

void ZARUVerOziv::StartConnect()
{
    TK_TRACE();
    if (CRCTask* task = m_pTask.load()) {
        task->ProcessSelectedOptions();
        task->StartUp();
    }
}

// ---- ISessionController ----

void ZARUVerOziv::OnClickCanvas()
{
    if (m_pToolbar && m_pToolbar->WasCreated())
        m_pToolbar->CloseAllPopups(nullptr);
}

void ZARUVerOziv::On_WM_CONNECTINGDLG_GETSETTINGS(UINT, int* settings, long, int* result)
{
    TK_TRACE();
    int bits = 0;
    if (m_pConnectDlg) {
        if (m_pConnectDlg->GetPrinter())
            bits |= kSettingPrinter;
        if (m_pConnectDlg->GetClipboard())
            bits |= kSettingClipboard;
        if (m_pConnectDlg->GetRemember())
            bits |= kSettingRemember;
    }
    // Printer and remember ticked give 1 | 4 = 5; result is set to 1 even without a dialog, and
    // null pointers are skipped.
    if (settings)
        *settings = bits;
    if (result)
        *result = 1;
}

// ---- The local clipboard ----

void ZARUVerOziv::ClipboardChanged()
{
    if (CRCTask* task = m_pTask.load())
        task->AutoSendClipboard();
}

// ---- Operations for the canvas and the toolbar ----

int ZARUVerOziv::OnMove(UINT, UINT, int, int&)
{
    if (m_pToolbar && m_pToolbar->WasCreated())
        m_pToolbar->Update(true);
    return 1;
}

void ZARUVerOziv::SetFocusOnCanvas()
{
    if (AreWeTheActiveApp() && m_wndCanvas.IsOpen())
        m_wndCanvas.SetFocus();
}

void ZARUVerOziv::ToolbarSizeChanged()
{
    Toolkit::Rect area{};
    GetHWND()->GetClientRect(&area);
    // The client rectangle's right and bottom serve as width and height, with the origin passed as
    // 0, 0.
    onResizeMainWindow(0, 0, area.right, area.bottom, true);
}
