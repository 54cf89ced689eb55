// The session's requests to the controller, delivered on the GUI thread. Handlers not
// written here keep the listener's default (nothing done, true); the connecting dialog,
// the toolbar and the notifications answer the rest as they are built.
#include "plugin/controller/zaru_ver_oziv.h"
#include "toolkit/log.h"

bool ZARUVerOziv::onConnectingDialogCreate(CConnectDlg** dialog)
{
    TK_TRACE();
    // The context's dialog, which is none for now: the session starts at once.
    if (dialog)
        *dialog = m_pConnectDlg;
    return false;
}

bool ZARUVerOziv::onConnectingDialogSetState(CConnectDlg::State state)
{
    TK_TRACE();
    if (state == CConnectDlg::STATE_READY)
        EnableCanvas();
    return true;
}

bool ZARUVerOziv::onConnectingDialogHide()
{
    TK_TRACE();
    EnableCanvas();
    return true;
}

void ZARUVerOziv::EnableCanvas()
{
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.EnableCanvasWnd();
}

bool ZARUVerOziv::onSetLocation(const wchar_t* url)
{
    TK_TRACE();
    SetLocation(url, L"_self", L"");
    return true;
}
