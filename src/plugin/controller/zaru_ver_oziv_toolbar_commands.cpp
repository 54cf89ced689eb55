// The toolbar's commands to the controller (IToolbarHandlerOutputInterface), on the GUI
// thread. A body that only traces is a command whose handling comes with the toolbar's
// commands; its questions answer as a session without a toolbar would.
#include "plugin/controller/zaru_ver_oziv.h"
#include "toolkit/log.h"

void ZARUVerOziv::ConnectDrivesTicked() { TK_TRACE(); }
void ZARUVerOziv::ConnectDrivesCleared() { TK_TRACE(); }
void ZARUVerOziv::SyncClipboardTicked() { TK_TRACE(); }
void ZARUVerOziv::SyncClipboardCleared() { TK_TRACE(); }
void ZARUVerOziv::BlankScreenTicked() { TK_TRACE(); }
void ZARUVerOziv::BlankScreenCleared() { TK_TRACE(); }
void ZARUVerOziv::LockKeyboardTicked() { TK_TRACE(); }
void ZARUVerOziv::LockKeyboardCleared() { TK_TRACE(); }
void ZARUVerOziv::ConnectPrinterTicked() { TK_TRACE(); }
void ZARUVerOziv::ConnectPrinterCleared() { TK_TRACE(); }
void ZARUVerOziv::FullScreenON() { TK_TRACE(); }
void ZARUVerOziv::FullScreenOFF() { TK_TRACE(); }
void ZARUVerOziv::MagnifierON() { TK_TRACE(); }
void ZARUVerOziv::MagnifierOFF() { TK_TRACE(); }
void ZARUVerOziv::WhiteBoardON() { TK_TRACE(); }
void ZARUVerOziv::WhiteBoardOFF() { TK_TRACE(); }
void ZARUVerOziv::LaserPointerON() { TK_TRACE(); }
void ZARUVerOziv::LaserPointerOFF() { TK_TRACE(); }
void ZARUVerOziv::CloseRC() { TK_TRACE(); }
void ZARUVerOziv::ChangeZoom(DWORD) { TK_TRACE(); }
void ZARUVerOziv::AutoZoomON() { TK_TRACE(); }
void ZARUVerOziv::AutoZoomOFF() { TK_TRACE(); }
void ZARUVerOziv::ResolutionChanged(int, int) { TK_TRACE(); }
void ZARUVerOziv::MatchResolution() { TK_TRACE(); }
void ZARUVerOziv::ColorDepthChanged(int) { TK_TRACE(); }
void ZARUVerOziv::AutoColorQualityON() { TK_TRACE(); }
void ZARUVerOziv::AutoColorQualityOFF() { TK_TRACE(); }
void ZARUVerOziv::SetColorQuality(int) { TK_TRACE(); }

int ZARUVerOziv::GetInactiveGreyState()
{
    TK_TRACE();
    return 0;
}

void ZARUVerOziv::SetInactiveGreyState(int) { TK_TRACE(); }
void ZARUVerOziv::OnNetworkSlow() { TK_TRACE(); }
void ZARUVerOziv::OnNetworkFast() { TK_TRACE(); }
void ZARUVerOziv::OnNetworkAuto() { TK_TRACE(); }
void ZARUVerOziv::ChatClicked() { TK_TRACE(); }
void ZARUVerOziv::SharingClicked() { TK_TRACE(); }
void ZARUVerOziv::FileManagerClicked() { TK_TRACE(); }
void ZARUVerOziv::CtrlAltDelClicked() { TK_TRACE(); }
void ZARUVerOziv::OnSizeChanged() { TK_TRACE(); }
void ZARUVerOziv::OnSendChatMessage(CString) { TK_TRACE(); }
void ZARUVerOziv::SaveQuickLinksToRegistry(DWORD) { TK_TRACE(); }
void ZARUVerOziv::LoadQuickLinksFromRegistry() { TK_TRACE(); }
void ZARUVerOziv::OnMonitorChange(long long) { TK_TRACE(); }
void ZARUVerOziv::OnTerminalServerChange(DWORD) { TK_TRACE(); }

void ZARUVerOziv::SetChatFocus(bool focused)
{
    m_bChatFocus = focused;
}

void ZARUVerOziv::UIHelpRequested() { TK_TRACE(); }

int ZARUVerOziv::GetColorQuality()
{
    TK_TRACE();
    return 0;
}

bool ZARUVerOziv::IsInConsole()
{
    return m_bInConsole != 0;
}

bool ZARUVerOziv::IsInQuillfire()
{
    return m_bInQuillfire != 0;
}

bool ZARUVerOziv::NeedFullscreenTip()
{
    return false;
}

void ZARUVerOziv::RestoreFocus() { TK_TRACE(); }
