// CRCTask: the keyboard side of the session, input capture and the status text. Keys
// arrive from the GUI thread as Windows virtual-key codes (the key table's work) and
// leave as packet 301 on RCTL.
#include "session/input/ctrl_alt_flags.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "session/channels/vchannel.h"
#include "toolkit/messages/messages.h"

namespace {

constexpr unsigned kModifierKeys[] = {0x10, 0x11, 0x12, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
constexpr DWORD kKeyPacketSize = 24;

bool IsModifierKey(unsigned vk)
{
    for (unsigned modifier : kModifierKeys) {
        if (vk == modifier)
            return true;
    }
    return false;
}

const wchar_t kStatusCaptured[] =
    L"All keyboard input is captured. Move the mouse outside this window or press CTRL-ALT to release.";
const wchar_t kStatusClickToLock[] = L" - Remote control (Click inside the window to lock keyboard input)";

}  // namespace

void CRCTask::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags)
{
    OnKeyDownOrUp(vk, repeat, flags, 1);
}

void CRCTask::OnKeyUp(unsigned vk, unsigned repeat, unsigned flags)
{
    OnKeyDownOrUp(vk, repeat, flags, 0);
}

void CRCTask::OnSysKeyDown(unsigned vk, unsigned repeat, unsigned flags)
{
    OnKeyDown(vk, repeat, flags);
}

void CRCTask::OnSysKeyUp(unsigned vk, unsigned repeat, unsigned flags)
{
    OnKeyUp(vk, repeat, flags);
}

void CRCTask::OnKeyDownOrUp(unsigned vk, unsigned, unsigned flags, int down)
{
    SendKeyEvent(down ? 1 : 0, vk, 0, (flags >> 16) & 0xFF);
}

int CRCTask::GetModifiers()
{
    std::unique_lock<std::mutex> hold = LockInputRecord();
    return m_hostInput.Modifiers();
}

int CRCTask::IsCtrlAlt(unsigned char down, unsigned vk)
{
    if (!m_pCtrl->IsCtrlAltUp(vk, down == 1))
        return 0;
    // Moving back onto the picture does not capture input until the next click.
    m_bClickedInside = 0;
    return 1;
}

int CRCTask::IsCtrlAltIns(unsigned char, unsigned)
{
    return 0;
}

void CRCTask::SendKeyEvent(unsigned char down, unsigned vk, unsigned extra, unsigned keyCode)
{
    // The Ctrl-Alt release goes to the host too, in full screen as well: a key the host
    // saw go down is released there, or every later key would carry it.
    if (!SendKeyPacket(down, vk, extra, keyCode) || !IsCtrlAlt(down, vk))
        return;
    ISessionToolbar* toolbar = m_pCtrl->GetToolbar();
    if (!toolbar || !toolbar->IsInFullscreenMode())
        ReleaseInput();
    else if (Toolkit::MessageListener* listener = m_pCtrl->GetSessionListener())
        (new Toolkit::MessageSwitchFullscreen(false))->postTo(listener);
}

std::unique_lock<std::mutex> CRCTask::LockInputRecord()
{
    if (const std::function<void()>* step = m_beforeInputLock.load())
        (*step)();
    return std::unique_lock<std::mutex>(m_csInput);
}

bool CRCTask::SendKeyPacket(unsigned char down, unsigned vk, unsigned extra, unsigned keyCode)
{
    // Looked at, recorded and queued in one step (see m_csInput), so the host sees each
    // key's presses and releases in the order the record has them, and no press after
    // the session's end released what the host holds. The mouse sender's thread sends
    // them: a host that takes nothing holds no caller here.
    std::unique_lock<std::mutex> hold = LockInputRecord();
    if (m_nState != kStateRunning)
        return false;
    if (down) {
        // A key held back from the host, or the auto-repeat of a held modifier.
        if (m_hostInput.IsPressHeldBack(vk, keyCode) || (IsModifierKey(vk) && m_hostInput.HostHoldsKey(vk)))
            return false;
    } else if (!m_hostInput.KeyReleased(vk, keyCode)) {
        // Released on the host once, and only when it saw the key go down (a release
        // that the focus loss already sent for the user is not sent again).
        return true;
    }
    if (!IsV5() || (down && m_Options.VIEWONLY))
        return true;
    if (!down)
        QueueKeyPacketLocked(0, vk, extra, 0);
    else if (QueueKeyPacketLocked(1, vk, extra, m_hostInput.Modifiers()))
        m_hostInput.KeyPressTaken(vk, keyCode);
    else
        m_hostInput.KeyPressDropped(vk, keyCode);
    return true;
}

bool CRCTask::QueueKeyPacketLocked(unsigned char down, unsigned vk, unsigned extra, int modifiers)
{
    unsigned char packet[kKeyPacketSize];
    PutU32(packet, kPacketKEY);
    PutU32(packet + 4, kKeyPacketSize);
    PutU32(packet + 8, down);
    PutU32(packet + 12, vk);
    PutU32(packet + 16, extra);
    PutU32(packet + 20, static_cast<DWORD>(modifiers));
    return m_pMouseSender->KeyEvent(down, packet, kKeyPacketSize);
}

void CRCTask::ReleaseHeldKeys()
{
    std::unique_lock<std::mutex> hold = LockInputRecord();
    for (unsigned vk : m_hostInput.TakeHeldKeys())
        QueueKeyPacketLocked(0, vk, 0, 0);
}

void CRCTask::KeyboardBack(const std::bitset<256>& keyCodesDown)
{
    std::unique_lock<std::mutex> hold = LockInputRecord();
    m_hostInput.KeyboardBack(keyCodesDown);
}

void CRCTask::KeyboardLost()
{
    // Releases that the host would otherwise never see: their keys go up elsewhere.
    ReleaseHeldKeys();
    m_pCtrl->ClearCtrlAltFlags();
}

void CRCTask::LoseFocus(bool buttonsToo)
{
    KeyboardLost();
    if (buttonsToo)
        ReleaseHeldButtons();
    if (m_bFocusLostOwed.exchange(0) && IsV5())
        SendSpecialEvent(kSpecialEventFocusLost);
}

void CRCTask::FocusLost()
{
    LoseFocus(true);
}

void CRCTask::FocusLeftWithThePointer()
{
    LoseFocus(false);
}

void CRCTask::LockInput()
{
    if (m_Options.VIEWONLY) {
        if (m_bWhiteBoard || m_bLaserPointer)
            m_pMouseSender->Pause(0);
        return;
    }
    const int mode = m_nSendKbdMode;
    if (mode != 0 && mode != 1)
        return;
    m_pMouseSender->Pause(0);
    m_bInputLocked = 1;
    m_bFocusLostOwed = 1;
    LockKeyboardInput();
    WriteStatus(kStatusCaptured);
}

void CRCTask::ReleaseInput()
{
    ReleaseInput(true);
}

void CRCTask::OnMouseLeave()
{
    ReleaseInput(false);
}

void CRCTask::ReleaseInput(bool buttonsToo)
{
    m_pMouseSender->Pause(1);
    if (m_bInputLocked.exchange(0)) {
        LoseFocus(buttonsToo);
    } else if (buttonsToo) {
        KeyboardLost();
        ReleaseHeldButtons();
    }
    m_pCtrl->ReleaseInput();
    WriteStatus(L"");
}

void CRCTask::LockKeyboardInput()
{
}

void CRCTask::SetSendKBDMode(int mode)
{
    m_nSendKbdMode = mode;
    if (mode == 1)
        WriteStatus(kStatusClickToLock);
    else if (mode == 2)
        WriteStatus(L"");
}

void CRCTask::WriteStatus(CString text, int)
{
    CSectionLock hold(m_csStatus);
    if (!m_bRemoteStatusLocked)
        SetStatusMessage(text);
    m_strStatus = text;
}

void CRCTask::LockRemoteStatusMessage(CString text)
{
    CSectionLock hold(m_csStatus);
    m_bRemoteStatusLocked = 1;
    SetStatusMessage(text);
}

void CRCTask::ReleaseRemoteStatusMessage()
{
    CSectionLock hold(m_csStatus);
    m_bRemoteStatusLocked = 0;
    SetStatusMessage(m_strStatus);
}

void CRCTask::SetStatusMessage(CString)
{
}

CString CRCTask::GetStatus()
{
    CSectionLock hold(m_csStatus);
    return m_strStatus;
}

CString CRCTask::URLEncode(CString text)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    CString encoded;
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned byte = static_cast<unsigned>(text[i]) & 0xFF;
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            encoded += static_cast<wchar_t>(byte);
        } else if (byte == ' ') {
            encoded += L'+';
        } else {
            encoded += L'%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

void CRCTask::OnChar(unsigned)
{
}
