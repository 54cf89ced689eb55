// CRCTask: the pointer side of the session. The canvas hands over button, move and
// wheel events in remote-screen pixels; they leave as packet 302 through the mouse
// sender, with the whiteboard's pen logic and the view-only rule applied.
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/channels/vchannel.h"

namespace {

// The kinds in the high nibble of SendMouseEvent's code.
constexpr unsigned kKindPress = 0x0;
constexpr unsigned kKindRelease = 0x1;
constexpr unsigned kKindMove = 0x3;
constexpr unsigned char kCodeMove = 0x30;
constexpr unsigned char kCodePress = 0x01;
constexpr unsigned char kCodeDoublePress = 0x02;
constexpr unsigned char kCodeRelease = 0x11;
constexpr short kWheelNotch = 120;

DWORD ButtonOf(int flags)
{
    if (flags & CRCTask::kButtonFlagMiddle)
        return kMouseButtonMiddle;
    if (flags & CRCTask::kButtonFlagRight)
        return kMouseButtonRight;
    return kMouseButtonLeft;
}

}  // namespace

void CRCTask::OnLButtonDown(unsigned flags, CPoint pt)
{
    m_bClickedInside = 1;
    LockInput();
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodePress, static_cast<int>(flags | kButtonFlagLeft), pt.x, pt.y);
}

void CRCTask::OnRButtonDown(unsigned flags, CPoint pt)
{
    m_bClickedInside = 1;
    LockInput();
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodePress, static_cast<int>(flags), pt.x, pt.y);
}

void CRCTask::OnMButtonDown(unsigned flags, CPoint pt)
{
    OnRButtonDown(flags, pt);
}

void CRCTask::OnLButtonUp(unsigned flags, CPoint pt)
{
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodeRelease, static_cast<int>(flags | kButtonFlagLeft), pt.x, pt.y);
}

void CRCTask::OnRButtonUp(unsigned flags, CPoint pt)
{
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodeRelease, static_cast<int>(flags | kButtonFlagRight), pt.x, pt.y);
}

void CRCTask::OnMButtonUp(unsigned flags, CPoint pt)
{
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodeRelease, static_cast<int>(flags | kButtonFlagMiddle), pt.x, pt.y);
}

void CRCTask::OnLButtonDblclk(unsigned flags, CPoint pt)
{
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodeDoublePress, static_cast<int>(flags), pt.x, pt.y);
}

void CRCTask::OnMButtonDblclk(unsigned flags, CPoint pt)
{
    OnLButtonDblclk(flags, pt);
}

void CRCTask::OnRButtonDblclk(unsigned flags, CPoint pt)
{
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodePress, static_cast<int>(flags), pt.x, pt.y);
}

void CRCTask::OnMouseMove(unsigned flags, CPoint pt)
{
    if (m_bClickedInside && m_bMovedInside && !m_pCtrl->HasChatFocus())
        LockInput();
    // The first move onto the picture does not capture.
    m_bMovedInside = 1;
    if (m_nState == kStateRunning)
        SendMouseEvent(kCodeMove, static_cast<int>(flags), pt.x, pt.y);
}

void CRCTask::OnMouseWheel(unsigned, short delta, CPoint)
{
    if (m_nState != kStateRunning || !m_Options.MOUSEWHEEL || !IsV5())
        return;
    _tagRCPACKET_MOUSE packet;
    packet.action = kMouseActionWheel;
    packet.y = static_cast<DWORD>(static_cast<int>(delta / kWheelNotch));
    m_pMouseSender->PressEvent(&packet);
}

void CRCTask::SendMouseEvent(unsigned char code, int flags, int x, int y)
{
    const bool whiteBoard = m_bWhiteBoard != 0;
    // A view-only session without the whiteboard or laser pointer sends no pointer, nor
    // the text console (its own input is not routed to the host); but a release goes
    // whatever the mode now, when the host holds the button.
    const bool quiet = (m_Options.VIEWONLY && !whiteBoard && !m_bLaserPointer) || m_bConsoleOn;
    if (quiet && (code >> 4) != kKindRelease)
        return;
    if (m_nState != kStateRunning)
        return;
    _tagRCPACKET_MOUSE packet;
    switch (code >> 4) {
    case kKindPress:
        packet.action = kMouseActionPress;
        packet.button = ButtonOf(flags);
        if (whiteBoard)
            m_bPenDown = 1;
        break;
    case kKindRelease:
        packet.action = kMouseActionRelease;
        packet.button = ButtonOf(flags);
        if (whiteBoard)
            m_bPenDown = 0;
        break;
    case kKindMove:
        // The pen follows the buttons held during the move: it lifts when none is held
        // (the pointer left the picture, or a release went elsewhere) and goes down when
        // one is.
        if (whiteBoard && flags == 0 && m_bPenDown) {
            packet.action = kMouseActionRelease;
            packet.button = kMouseButtonLeft;
            m_bPenDown = 0;
        } else if (whiteBoard && flags != 0 && !m_bPenDown) {
            packet.action = kMouseActionPress;
            packet.button = kMouseButtonLeft;
            m_bPenDown = 1;
        }
        break;
    default:
        break;
    }
    if (!IsV5())
        return;
    packet.x = static_cast<DWORD>(x);
    packet.y = static_cast<DWORD>(y);
    packet.count = code & 0x0F;
    // Recorded and queued under one lock, so that the record and the queue agree, with
    // the state read again there: no press after the session's end released what the
    // host holds (see m_csInput).
    std::unique_lock<std::mutex> hold = LockInputRecord();
    if (m_nState != kStateRunning)
        return;
    switch (packet.action) {
    case kMouseActionMove:
        if (!m_pMouseSender->MoveEvent(&packet))
            return;
        break;
    case kMouseActionRelease:
        // Only a release of a button the host holds; it goes wherever the pointer is.
        if (!m_hostInput.ButtonReleased(packet.button))
            return;
        m_pMouseSender->PressEvent(&packet);
        break;
    default:
        if (!m_pMouseSender->PressEvent(&packet))
            return;
        m_hostInput.ButtonPressTaken(packet.button);
        break;
    }
    m_hostInput.PointerAt(CPoint(x, y));
}

void CRCTask::ReleaseHeldButtons()
{
    std::unique_lock<std::mutex> hold = LockInputRecord();
    const CPoint at = m_hostInput.LastPoint();
    for (DWORD button : m_hostInput.TakeHeldButtons()) {
        _tagRCPACKET_MOUSE packet;
        packet.action = kMouseActionRelease;
        packet.button = button;
        packet.x = static_cast<DWORD>(at.x);
        packet.y = static_cast<DWORD>(at.y);
        packet.count = 1;
        m_pMouseSender->PressEvent(&packet);
        if (button == kMouseButtonLeft)
            m_bPenDown = 0;
    }
}

int CRCTask::SendPackets(DWORD tag, const unsigned char* data, DWORD length)
{
    return SendOnChannel(tag, data, length);
}

void CRCTask::OnTimer(unsigned)
{
    // Timer 10 drives the text console's input, which has no timer of its own here; no
    // canvas timer fires in this toolkit.
}
