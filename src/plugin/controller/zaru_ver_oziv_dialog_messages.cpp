// The session's requests for the connecting dialog: its creation with the options page,
// the progress page, the texts, pages and log lines the session sends, and its end.
#include "dialogs/connecting_flow_input.h"
#include "dialogs/v2or_connecting_flow.h"
#include "plugin/browser_plugin_area.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"

namespace {

// Catalogue texts of the two pages.
constexpr int kMsgOptionsCaption = 263;     // "Remote Control $1"
constexpr int kMsgOptionsTitle = 289;       // "You are about to remote control $1."
constexpr int kMsgOptionsSubtitle = 261;    // "Please select your connection options below:"
constexpr int kMsgConnectPrinter = 412;     // "Connect printer"
constexpr int kMsgSyncClipboards = 426;     // "Syncronize clipboards"
constexpr int kMsgDontShowAgain = 11;       // "Don't show this again"
constexpr int kMsgCancel = 328;             // "Cancel"
constexpr int kMsgProceed = 179;            // "Proceed"
constexpr int kMsgSpeedHint = 69;           // the colour depth hint
constexpr int kMsgResolutionHint = 70;      // the resolution and full-screen hint
constexpr int kMsgAutoClose = 22;           // "Automatically close this dialog"
constexpr int kMsgShowDetails = 332;        // "Show details"
constexpr int kMsgHideDetails = 176;        // "Hide details"
// The printer stage's icon type.
constexpr DWORD kIconPrinter = 4;

}  // namespace

IConnectingFlowInputInterface* ZARUVerOziv::NewConnectingDialog(GtkWidget* parent, const CString& machineName)
{
    auto* dialog =
        new V2ORConnectingFlow(m_hModule, parent, this, machineName, CConnectDlg::STATE_CONNECTING, nullptr);
    dialog->SetOutputTarget(this);
    return dialog;
}

CConnectDlg* ZARUVerOziv::DialogFor(const char* handler)
{
    if (m_pConnectDlg && m_bAlive.load())
        return m_pConnectDlg;
    TK_LOG("%s dropped: %s\n", handler, m_pConnectDlg ? "the controller has stopped" : "no connecting dialog");
    return nullptr;
}

void ZARUVerOziv::EnableCanvas()
{
    // The toolbar was built disabled while the dialog would show.
    if (m_pToolbar && m_pToolbar->WasCreated())
        m_pToolbar->EnableToolbar(true);
    if (!m_wndCanvas.IsOpen())
        return;
    TK_LOG("the canvas takes input\n");
    m_wndCanvas.EnableCanvasWnd();
}

bool ZARUVerOziv::onConnectingDialogCreate(CConnectDlg** dialog)
{
    TK_TRACE();
    CRCTask* task = GetTask();
    if (!task || !m_bAlive.load()) {
        TK_LOG("no session: no dialog\n");
        if (dialog)
            *dialog = nullptr;
        return false;
    }
    // One dialog per session, made before the session's thread runs (which reads it).
    IConnectingFlowInputInterface* made = NewConnectingDialog(*GetHWND(), m_sessionParameters.m_strMachine);
    delete m_pConnectDlg;
    m_pConnectDlg = made;
    if (dialog)
        *dialog = made;
    if (task->GetClientOptions() && (!m_sessionParameters.m_nPrinting || task->GetPrinterEnabled()))
        return false;  // the stored options hold: no options page
    if (!made) {
        TK_LOG("no connecting dialog: the session starts without the options page\n");
        return false;
    }
    ShowOptionsPage(*made, *task);
    return true;
}

void ZARUVerOziv::ShowOptionsPage(CConnectDlg& dialog, CRCTask& task)
{
    const CString& machine = m_sessionParameters.m_strMachine;
    dialog.SetMode(0);
    dialog.SetCaption(GetMsg(kMsgOptionsCaption, 1, machine.GetString()));
    dialog.SetTitle(GetMsg(kMsgOptionsTitle, 1, machine.GetString()));
    dialog.SetSubtitle(GetMsg(kMsgOptionsSubtitle));
    dialog.SetPrinterText(GetMsg(kMsgConnectPrinter));
    dialog.SetClipboardText(GetMsg(kMsgSyncClipboards));
    dialog.SetClipboard(task.GetSendClipboard());
    dialog.SetRememberText(GetMsg(kMsgDontShowAgain));
    dialog.SetMachineName(machine);
    dialog.SetRemember(task.GetRemember());
    if (m_sessionParameters.m_nPrinting) {
        dialog.SetPrinter(task.GetSendPrinter());
    } else {
        dialog.SetPrinter(0);
        dialog.EnablePrinter(0);
    }
    dialog.SetClipboard(task.GetSendClipboard());
    dialog.SetButtonText(GetMsg(kMsgCancel));
    // On this page the details button is the proceed button.
    dialog.SetShowDetailsText(GetMsg(kMsgProceed), GetMsg(kMsgProceed));
    dialog.Show(1);
}

bool ZARUVerOziv::onConnectingDialogStartup()
{
    TK_TRACE();
    if (CConnectDlg* dialog = DialogFor(__func__))
        ShowProgressPage(*dialog);
    NudgeMainWindow();
    FocusCanvas();
    return true;
}

void ZARUVerOziv::ShowProgressPage(CConnectDlg& dialog)
{
    dialog.SetMode(1);
    dialog.SetSubtitle(GetMsg(kMsgSpeedHint) + L"\r\n\r\n" + GetMsg(kMsgResolutionHint));
    dialog.SetAutoCloseText(GetMsg(kMsgAutoClose));
    dialog.SetAutoClose(m_sessionParameters.m_nConnDlgAutoClose);
    dialog.SetButtonText(GetMsg(kMsgCancel));
    dialog.SetShowDetailsText(GetMsg(kMsgShowDetails), GetMsg(kMsgHideDetails));
    IconsReset();
    // The printer stage starts with its first mark.
    dialog.SetIconState(kIconPrinter, 1, 0);
    dialog.UpdateIcons();
    dialog.SetMachineName(m_sessionParameters.m_strMachine);
    dialog.Show(1);
}

bool ZARUVerOziv::onConnectingDialogDestroyWindows()
{
    TK_TRACE();
    // Also while Stop deletes the session, after it destroyed them itself: harmless.
    if (m_pConnectDlg)
        m_pConnectDlg->DestroyWindows();
    return true;
}

bool ZARUVerOziv::onConnectingDialogWriteLog(const wchar_t* text)
{
    TK_TRACE();
    if (CConnectDlg* dialog = DialogFor(__func__))
        dialog->Write(CString(text));
    return true;
}

bool ZARUVerOziv::onConnectingDialogDisconnected()
{
    TK_TRACE();
    if (CConnectDlg* dialog = DialogFor(__func__)) {
        dialog->SetState(CConnectDlg::STATE_DISCONNECTED);
        dialog->Show(1);
    }
    m_bDisconnected = true;
    return true;
}

bool ZARUVerOziv::onConnectingDialogSetTitle(const wchar_t* title)
{
    TK_TRACE();
    if (CConnectDlg* dialog = DialogFor(__func__))
        dialog->SetTitle(CString(title));
    return true;
}

bool ZARUVerOziv::onConnectingDialogSetCaption(const wchar_t* caption)
{
    TK_TRACE();
    if (CConnectDlg* dialog = DialogFor(__func__))
        dialog->SetCaption(CString(caption));
    return true;
}

bool ZARUVerOziv::onConnectingDialogSetButtonText(const wchar_t* text)
{
    TK_TRACE();
    if (CConnectDlg* dialog = DialogFor(__func__))
        dialog->SetButtonText(CString(text));
    return true;
}

bool ZARUVerOziv::onConnectingDialogSetState(CConnectDlg::State state)
{
    TK_TRACE();
    CConnectDlg* dialog = DialogFor(__func__);
    if (!dialog) {
        if (state == CConnectDlg::STATE_READY)
            EnableCanvas();
        return true;
    }
    NudgeMainWindow();
    FocusCanvas();
    dialog->SetState(state);
    NudgeMainWindow();
    FocusCanvas();
    return true;
}

bool ZARUVerOziv::onConnectingDialogHide()
{
    TK_TRACE();
    if (CConnectDlg* dialog = DialogFor(__func__))
        dialog->Show(0);
    else
        EnableCanvas();
    return true;
}
