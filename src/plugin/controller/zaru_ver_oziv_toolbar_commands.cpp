// The toolbar's commands to the controller (IToolbarHandlerOutputInterface), on the GUI
// thread: what each asks of the session, the screen renderer, the toolbar, the registry
// and the browser. A command that changes the session's state gives the keyboard focus
// back to the canvas. Without a session the commands do nothing (the questions answer
// as a session without a toolbar would). Full screen and the end of the session are in
// zaru_ver_oziv_full_screen.cpp.
#include <algorithm>

#include "plugin/controller/toolbar_command_rules.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "session/channels/vchannel.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"
#include "toolkit/rect.h"

namespace {

// The host's on-the-fly items that the toolbar's ticks switch.
constexpr DWORD kItemSyncClipboard = 1;
// Each of these items goes to the session's OnTheFlyEvent together with 1 for ticked and 0 for
// cleared.
constexpr DWORD kItemBlankScreen = 2;
constexpr DWORD kItemLockKeyboard = 3;
constexpr DWORD kItemConnectPrinter = 4;
// The special event of Ctrl-Alt-Del.
constexpr int kSpecialEventCtrlAltDel = 1;
// The session's link modes.
constexpr int kLinkAuto = 0;
constexpr int kLinkFast = 1;
// OnNetworkSlow and OnNetworkFast also send a speed request (0 for slow, 1 for fast);
// OnNetworkAuto only sets the mode.
constexpr int kLinkSlow = 2;
// SetResolution: mode 0 stores the size, 1 the depth.
constexpr int kStoreSize = 0;
// Every SetResolution call still passes width, height and depth. The part that is not being stored
// is filled in from the session: the host's current depth for a size change, the renderer's bitmap
// size for a depth change.
constexpr int kStoreDepth = 1;

}  // namespace

// Shared by the blank-screen, lock-keyboard and connect-printer ticks. With no session the tick is
// dropped.
void ZARUVerOziv::OnTheFlyCommand(DWORD item, bool ticked)
{
    if (CRCTask* task = GetTask())
        task->OnTheFlyEvent(item, ticked ? 1 : 0);
}

// Drives send no on-the-fly item; both handlers only trace.
void ZARUVerOziv::ConnectDrivesTicked() { TK_TRACE(); }
void ZARUVerOziv::ConnectDrivesCleared() { TK_TRACE(); }

// Unlike the other ticks, a clipboard tick also acts on the session's clipboard: ticking sends the
// want-auto-clipboard request after the item, and clearing drops the host's clipboard wish
// locally.
void ZARUVerOziv::SyncClipboardTicked()
{
    TK_TRACE();
    if (CRCTask* task = GetTask()) {
        task->OnTheFlyEvent(kItemSyncClipboard, 1);
        task->SendWantAutoClipboard();
    }
}

void ZARUVerOziv::SyncClipboardCleared()
{
    TK_TRACE();
    if (CRCTask* task = GetTask()) {
        task->OnTheFlyEvent(kItemSyncClipboard, 0);
        // Local copies stay here until the host asks again.
        task->ClearHostWantsClipboard();
    }
}

void ZARUVerOziv::BlankScreenTicked()
{
    TK_TRACE();
    OnTheFlyCommand(kItemBlankScreen, true);
}

void ZARUVerOziv::BlankScreenCleared()
{
    TK_TRACE();
    OnTheFlyCommand(kItemBlankScreen, false);
}

void ZARUVerOziv::LockKeyboardTicked()
{
    TK_TRACE();
    OnTheFlyCommand(kItemLockKeyboard, true);
}

void ZARUVerOziv::LockKeyboardCleared()
{
    TK_TRACE();
    OnTheFlyCommand(kItemLockKeyboard, false);
}

void ZARUVerOziv::ConnectPrinterTicked()
{
    TK_TRACE();
    OnTheFlyCommand(kItemConnectPrinter, true);
}

void ZARUVerOziv::ConnectPrinterCleared()
{
    TK_TRACE();
    OnTheFlyCommand(kItemConnectPrinter, false);
}

// The magnifier requests go through the controller's own listener, as the session's do:
// the session switches, then the toolbar hears of it.
void ZARUVerOziv::MagnifierON()
{
    TK_TRACE();
    Toolkit::MessageMagnifierThin message;
    message.sendTo(this);
    // Focus returns to the canvas after the message is sent, whatever the listener did with it.
    SetFocusOnCanvas();
}

void ZARUVerOziv::MagnifierOFF()
{
    TK_TRACE();
    Toolkit::MessageMagnifierNone message;
    message.sendTo(this);
    SetFocusOnCanvas();
}

// The session keeps the whiteboard's and the laser pointer's state: on and off both
// toggle it.
void ZARUVerOziv::WhiteBoardON()
{
    TK_TRACE();
    ToggleWhiteBoard();
}

void ZARUVerOziv::WhiteBoardOFF()
{
    TK_TRACE();
    ToggleWhiteBoard();
}

// Focus returns to the canvas even when there is no session to toggle.
void ZARUVerOziv::ToggleWhiteBoard()
{
    if (CRCTask* task = GetTask())
        task->ToggleWhiteBoard();
    SetFocusOnCanvas();
}

void ZARUVerOziv::LaserPointerON()
{
    TK_TRACE();
    ToggleLaserPointer();
}

void ZARUVerOziv::LaserPointerOFF()
{
    TK_TRACE();
    ToggleLaserPointer();
}

void ZARUVerOziv::ToggleLaserPointer()
{
    if (CRCTask* task = GetTask())
        task->ToggleLaserPointer();
    SetFocusOnCanvas();
}

void ZARUVerOziv::LaserPointerClicked() { TK_TRACE(); }

// Null when there is no session or the session has no renderer. The zoom commands then return at
// once, without moving the focus.
CRCImageRenderer* ZARUVerOziv::ScreenRenderer() const
{
    CRCTask* task = GetTask();
    return task ? task->GetScreenRenderer() : nullptr;
}

void ZARUVerOziv::ChangeZoom(DWORD percent)
{
    TK_TRACE();
    CRCImageRenderer* renderer = ScreenRenderer();
    if (!renderer)
        return;
    // A percent outside controller_rules' range is clamped to its nearest end and logged. The
    // toolbar is told the clamped value, so it shows what the renderer was given.
    const DWORD zoom = std::clamp(percent, controller_rules::kMinZoom, controller_rules::kMaxZoom);
    if (zoom != percent)
        TK_LOG("zoom %lu%% taken as %lu%%\n", static_cast<unsigned long>(percent), static_cast<unsigned long>(zoom));
    // An explicit zoom first switches auto zoom off, then sets the percent.
    renderer->SetAutoZoomMode(0, 1);
    renderer->SetZoom(static_cast<int>(zoom), 1, 1);
    TK_LOG("the picture at %d%%\n", renderer->GetZoom());
    if (m_pToolbar)
        m_pToolbar->UpdateZoom(static_cast<double>(zoom));
    SetFocusOnCanvas();
}

void ZARUVerOziv::AutoZoomON()
{
    TK_TRACE();
    SetAutoZoom(true);
}

void ZARUVerOziv::AutoZoomOFF()
{
    TK_TRACE();
    SetAutoZoom(false);
}

void ZARUVerOziv::SetAutoZoom(bool on)
{
    CRCImageRenderer* renderer = ScreenRenderer();
    if (!renderer)
        return;
    renderer->SetAutoZoomMode(on ? 1 : 0, 1);
    TK_LOG("the picture at %d%%%s\n", renderer->GetZoom(), on ? ", fitted" : "");
    if (m_pToolbar)
        m_pToolbar->UpdateZoom(static_cast<double>(renderer->GetZoom()));
    SetFocusOnCanvas();
}

void ZARUVerOziv::ResolutionChanged(int width, int height)
{
    TK_TRACE();
    if (CRCTask* task = GetTask()) {
        // Keeps the host's current depth from its screen lists and stores only the new size.
        const HostScreenLists lists = task->GetHostScreenLists();
        task->SetResolution(static_cast<DWORD>(width), static_cast<DWORD>(height), static_cast<DWORD>(lists.currentDepth),
                            kStoreSize);
    }
    SetFocusOnCanvas();
}

Toolkit::Rect ZARUVerOziv::LocalMonitorRect()
{
    Toolkit::Rect monitor{};
    // An all-zero rectangle comes back when the canvas is not open, and MatchResolution treats it
    // as no monitor.
    if (m_wndCanvas.IsOpen())
        m_wndCanvas.getMonitorRect(&monitor);
    return monitor;
}

void ZARUVerOziv::MatchResolution()
{
    TK_TRACE();
    CRCTask* task = GetTask();
    if (!task)
        return;
    const Toolkit::Rect monitor = LocalMonitorRect();
    // An empty or inverted rectangle, such as the zero one from a closed canvas, ends the command
    // here.
    if (monitor.right <= monitor.left || monitor.bottom <= monitor.top) {
        TK_LOG("no local monitor to match\n");
        return;
    }
    const HostScreenLists lists = task->GetHostScreenLists();
    // The monitor's extent is computed as long. controller_rules picks a mode from the host's
    // width and height lists, and an empty result ends the command with a log.
    const std::optional<controller_rules::ScreenMode> mode =
        controller_rules::MatchHostMode(lists.widths, lists.heights, static_cast<long>(monitor.right) - monitor.left,
                                        static_cast<long>(monitor.bottom) - monitor.top);
    if (!mode) {
        TK_LOG("no host modes to match\n");
        return;
    }
    TK_LOG("the local monitor, %d x %d: the host's %lu x %lu\n", monitor.width(), monitor.height(),
           static_cast<unsigned long>(mode->width), static_cast<unsigned long>(mode->height));
    task->SetResolution(mode->width, mode->height, static_cast<DWORD>(lists.currentDepth), kStoreSize);
}

void ZARUVerOziv::ColorDepthChanged(int depth)
{
    TK_TRACE();
    if (CRCTask* task = GetTask()) {
        // Keeps the picture size from the renderer's bitmap and stores only the depth. Without a
        // renderer nothing is sent, but focus still returns.
        if (CImageRenderer* renderer = task->GetScreenRenderer())
            task->SetResolution(static_cast<DWORD>(renderer->GetBmpWidth()),
                                static_cast<DWORD>(renderer->GetBmpHeight()), static_cast<DWORD>(depth), kStoreDepth);
    }
    SetFocusOnCanvas();
}

void ZARUVerOziv::AutoColorQualityON()
{
    TK_TRACE();
    // Auto colour quality is quality mode 0. Turning it off sends nothing, so the mode stays until
    // another quality is chosen.
    SetColorQuality(0);
}

void ZARUVerOziv::AutoColorQualityOFF() { TK_TRACE(); }

void ZARUVerOziv::SetColorQuality(int quality)
{
    TK_TRACE();
    // Accepted modes run from 0 to controller_rules::kMaxQualityMode. A rejected mode returns
    // before the focus moves.
    if (quality < 0 || quality > controller_rules::kMaxQualityMode) {
        TK_LOG("colour quality %d ignored\n", quality);
        return;
    }
    if (CRCTask* task = GetTask()) {
        // The mode is set in the session first, then the session's quality request is sent.
        task->SetQualityMode(quality);
        task->SendQualityReq();
    }
    SetFocusOnCanvas();
}

int ZARUVerOziv::GetInactiveGreyState()
{
    return m_sessionParameters.m_bInactiveGrey;
}

void ZARUVerOziv::SetInactiveGreyState(int on)
{
    TK_TRACE();
    // Switching off clears the canvas's unfocused look at once rather than waiting for the focus
    // timer. The setting is also kept in the session's InactiveGrey cookie as "1" or "0".
    if (!on && m_wndCanvas.IsOpen())
        m_wndCanvas.SetUnfocusedState(0);
    m_sessionParameters.m_bInactiveGrey = on;
    m_wndCanvas.ResetFocusTimer();
    if (CRCTask* task = GetTask())
        task->SetGlobalCookie(L"InactiveGrey", on ? L"1" : L"0");
    SetFocusOnCanvas();
}

void ZARUVerOziv::OnNetworkSlow()
{
    TK_TRACE();
    if (CRCTask* task = GetTask()) {
        task->SetLinkMode(kLinkSlow);
        task->SendConnSpeedReq(0);
    }
}

void ZARUVerOziv::OnNetworkFast()
{
    TK_TRACE();
    if (CRCTask* task = GetTask()) {
        task->SetLinkMode(kLinkFast);
        task->SendConnSpeedReq(1);
    }
}

void ZARUVerOziv::OnNetworkAuto()
{
    TK_TRACE();
    if (CRCTask* task = GetTask())
        task->SetLinkMode(kLinkAuto);
}

void ZARUVerOziv::ChatClicked() { TK_TRACE(); }
void ZARUVerOziv::SharingClicked() { TK_TRACE(); }

void ZARUVerOziv::FileManagerClicked()
{
    TK_TRACE();
    SetLocation(L"filexfer.html", L"", L"status=0,toolbar=0,resizable=1");
    SetFocusOnCanvas();
}

void ZARUVerOziv::CtrlAltDelClicked()
{
    TK_TRACE();
    CRCTask* task = GetTask();
    // Ctrl-Alt-Del is sent only when the session reports IsV5. Otherwise nothing goes out, but
    // focus still returns.
    if (task && task->IsV5())
        task->SendSpecialEvent(kSpecialEventCtrlAltDel);
    SetFocusOnCanvas();
}

void ZARUVerOziv::OnSizeChanged() { TK_TRACE(); }

void ZARUVerOziv::OnSendChatMessage(CString text)
{
    TK_TRACE();
    if (CRCTask* task = GetTask())
        task->SendChatMsg(text);
}

void ZARUVerOziv::SaveQuickLinksToRegistry(DWORD dword)
{
    TK_TRACE();
    // The bit set is stored as cookie text made by controller_rules. LoadQuickLinksFromRegistry
    // reverses the conversion.
    if (CRCTask* task = GetTask())
        task->SetGlobalCookie(L"QuickLinks", controller_rules::QuickLinksCookieText(dword));
}

void ZARUVerOziv::LoadQuickLinksFromRegistry()
{
    TK_TRACE();
    CRCTask* task = GetTask();
    CString value;
    // Needs a session, a toolbar and a stored cookie. When any of them is missing, the toolbar's
    // quick links stay as they are.
    if (!task || !m_pToolbar || !task->GetGlobalCookie(L"QuickLinks", value))
        return;
    m_pToolbar->AddQuickLinksIconsFromDWORD(controller_rules::QuickLinksFromCookieText(value));
}

void ZARUVerOziv::SendControlPacket(const std::vector<uint8_t>& packet)
{
    CRCTask* task = GetTask();
    // Packets with no session or no bytes are dropped; the size is passed to ChannelSend as a
    // DWORD.
    if (!task || packet.empty())
        return;
    // Nothing goes out while the session has no channels.
    task->ChannelSend(kVChannelTagRCTL, packet.data(), static_cast<DWORD>(packet.size()));
}

void ZARUVerOziv::OnMonitorChange(long long key)
{
    TK_TRACE();
    CRCTask* task = GetTask();
    if (task)
        SendControlPacket(controller_rules::MonitorChoicePacket(key, task->GetOptions().MONITOREX.load() != 0));
}

void ZARUVerOziv::OnTerminalServerChange(DWORD id)
{
    TK_TRACE();
    // No session check here: SendControlPacket drops the packet when there is no session.
    SendControlPacket(controller_rules::TerminalServerChoicePacket(id));
}

void ZARUVerOziv::SetChatFocus(bool focused)
{
    m_bChatFocus = focused;
}

void ZARUVerOziv::UIHelpRequested()
{
    TK_TRACE();
    // controller_rules maps the brand sub-type to a page; null means that sub-type has none, and
    // only a log is written.
    if (const wchar_t* address = controller_rules::HelpPageAddress(m_nBrandSubType))
        OpenUrlInNewBrowser(address);
    else
        TK_LOG("no help page for brand sub-type %d\n", m_nBrandSubType);
}

int ZARUVerOziv::GetColorQuality()
{
    CRCTask* task = GetTask();
    // Without a session this reads 0, the same mode that AutoColorQualityON sets.
    return task ? task->GetQualityMode() : 0;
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
    // Always false, so no full-screen tip is asked for.
    return false;
}

void ZARUVerOziv::RestoreFocus() { TK_TRACE(); }
