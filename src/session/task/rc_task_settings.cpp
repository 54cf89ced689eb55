// CRCTask: requests to the host about the session's settings (link speed, colour
// quality, resolution, the whiteboard and laser-pointer modes, on-the-fly options,
// chat), the initial settings once the channels stand, and the clipboard transfer's
// progress texts.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/utf8_text.h"
#include "session/clipboard/clipboard_packet.h"
#include "session/render/rc_overlays.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/render/render_canvas.h"
#include "session/session_controller.h"
#include "session/channels/vchannel.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"

namespace {

// The special events of the quality modes 0 automatic, 1 low, 2 high, 3 medium and
// 4 dial-up.
constexpr int kQualityEvents[] = {kSpecialEventQualityAuto, kSpecialEventQualityLow, kSpecialEventQualityHigh,
                                  kSpecialEventQualityMedium, kSpecialEventQualityDialUp};

CString Decimal(long long value)
{
    CString text;
    text.Format(L"%lld", value);
    return text;
}

}  // namespace

// Builds a 12-byte packet of three 32-bit fields (packet type, total length 12, event code) and
// returns the result of SendInOrder on the RCTL channel.
int CRCTask::SendSpecialEvent(int code)
{
    unsigned char packet[12];
    PutU32(packet, kPacketSPECIALEVENT);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, static_cast<DWORD>(code));
    // Some follow the key releases they close (the focus lost), from any thread.
    return SendInOrder(kVChannelTagRCTL, packet, sizeof packet);
}

// Only records the mode and its cookie; the host hears of it later, when SendInitialSetting reads
// m_nLinkMode.
void CRCTask::SetLinkMode(int mode)
{
    m_nLinkMode = mode;
    // The cookie counts the other way: 4 automatic, 3 fast, 2 slow.
    SetCookie(L"DorAvivNetSpeed", Decimal(4LL - mode));
}

int CRCTask::SendConnSpeedReq(int fast)
{
    // Any nonzero fast asks for the fast link, zero for the slow one.
    return SendSpecialEvent(fast ? kSpecialEventFastLink : kSpecialEventSlowLink);
}

// Records the mode and stores it unchanged as the cookie; SendQualityReq is what tells the host.
void CRCTask::SetQualityMode(int mode)
{
    m_nQualityMode = mode;
    SetCookie(L"QualityCtrl", Decimal(mode));
}

int CRCTask::SendQualityReq()
{
    const int mode = m_nQualityMode;
    // A mode outside the table (negative, or 5 and up) sends nothing and returns 0; mode 3, for
    // example, sends kSpecialEventQualityMedium.
    if (mode < 0 || mode >= static_cast<int>(std::size(kQualityEvents)))
        return 0;
    return SendSpecialEvent(kQualityEvents[mode]);
}

void CRCTask::SetResolution(DWORD width, DWORD height, DWORD bits, int mode)
{
    // The 20-byte packet holds type, length, bits, width and height, with the depth placed before
    // the size.
    unsigned char packet[20];
    PutU32(packet, kPacketRESOLUTION);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, bits);
    PutU32(packet + 12, width);
    PutU32(packet + 16, height);
    ChannelSend(kVChannelTagRCTL, packet, sizeof packet);
    // The mode picks which cookie is updated: 0 stores the size (1024 by 768 gives "1024x768"), 1
    // stores the depth ("16 bits"), and any other value (SendInitialSetting passes 2) stores none.
    if (mode == 0) {
        CString size;
        size.Format(L"%ux%u", static_cast<unsigned>(width), static_cast<unsigned>(height));
        SetCookie(L"DorAvivScreenRes", size);
    } else if (mode == 1) {
        CString depth;
        depth.Format(L"%u bits", static_cast<unsigned>(bits));
        SetCookie(L"DorAvivScreenBits", depth);
    }
}

int CRCTask::SendInitialSetting()
{
    int result = 1;
    // A resolution is requested only when the REQSCREEN option is off and all three requested
    // values are nonzero; the result of that send does not affect the return value.
    if (!m_Options.REQSCREEN && m_nReqBits && m_nReqHeight && m_nReqWidth)
        SetResolution(static_cast<DWORD>(m_nReqWidth), static_cast<DWORD>(m_nReqHeight),
                      static_cast<DWORD>(m_nReqBits), 2);
    const int link = m_nLinkMode;
    // Link mode 0 sends no speed request and the result stays 1; otherwise mode 1 means fast, and
    // the return value is that of the request.
    if (link != 0)
        result = SendConnSpeedReq(link == 1);
    return result;
}

int CRCTask::SendWantAutoClipboard()
{
    // Returns 0 without sending while m_bSendClipboard is off.
    if (!m_bSendClipboard)
        return 0;
    unsigned char packet[kWantClipboardSize];
    PutU32(packet, kPacketWANTAUTOCLIPBOARD);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, kClipboardOfferBytes);
    return ChannelSend(kVChannelTagCLIP, packet, sizeof packet);
}

int CRCTask::ToggleClipBoard()
{
    // exchange stores the flipped flag and returns the old one, so a flag that was on turns off
    // and sends ClipboardOff, and a flag that was off sends ClipboardOn.
    if (m_bClipboardOn.exchange(m_bClipboardOn ? 0 : 1))
        return SendSpecialEvent(kSpecialEventClipboardOff);
    return SendSpecialEvent(kSpecialEventClipboardOn);
}

void CRCTask::ToggleWhiteBoard()
{
    // The whiteboard and the laser pointer are kept exclusive: toggling one clears the pen and the
    // other, and the canvas is then sent a set-cursor message.
    const bool on = !m_bWhiteBoard;
    m_bWhiteBoard = on;
    m_bPenDown = 0;
    m_bLaserPointer = 0;
    SendSpecialEvent(on ? kSpecialEventWhiteBoardOn : kSpecialEventWhiteBoardOff);
    Toolkit::MessageSetCursor cursor;
    SendToCanvas(cursor);
}

void CRCTask::ToggleLaserPointer()
{
    const bool on = !m_bLaserPointer;
    m_bWhiteBoard = 0;
    m_bPenDown = 0;
    m_bLaserPointer = on;
    SendSpecialEvent(on ? kSpecialEventLaserOn : kSpecialEventLaserOff);
    Toolkit::MessageSetCursor cursor;
    SendToCanvas(cursor);
}

int CRCTask::ClearWhiteBoard()
{
    return SendSpecialEvent(kSpecialEventClearWhiteBoard);
}

int CRCTask::OnTheFlyEvent(DWORD id, DWORD value)
{
    unsigned char packet[16];
    PutU32(packet, kPacketONTHEFLYCHANGE);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, id);
    PutU32(packet + 12, value);
    return ChannelSend(kVChannelTagRCTL, packet, sizeof packet);
}

int CRCTask::SendChatMsg(const CString& text)
{
    // The UTF-16 text is converted to UTF-8, and the length check counts the terminating NUL that
    // the packet carries.
    const std::string utf8 = km::EncodeUtf8(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
    // A line that would not fit one packet is not sent (a chat line is a few words).
    if (utf8.size() > kMaxPacketBytes - kPacketHeaderSize - 1)
        return 0;
    // The packet is the header (type at offset 0, total length at 4), then the text, then a NUL;
    // "hi", for example, gives a length of kPacketHeaderSize + 3.
    std::string packet(kPacketHeaderSize, '\0');
    PutU32(reinterpret_cast<unsigned char*>(packet.data()), kPacketCHATMSG);
    PutU32(reinterpret_cast<unsigned char*>(packet.data()) + 4,
           static_cast<DWORD>(kPacketHeaderSize + utf8.size() + 1));
    packet += utf8;
    packet.push_back('\0');
    return ChannelSend(kVChannelTagCLIP, packet.data(), static_cast<DWORD>(packet.size()));
}

int CRCTask::HandleProgress(DWORD tag, int direction, DWORD done, DWORD total, DWORD)
{
    // Only progress on the CLIP channel is shown; a nonzero direction means download, and the last
    // argument is ignored.
    if (tag != kVChannelTagCLIP)
        return 0;
    // 64-bit: done x 100 overflows 32 bits above 21 MB.
    const long long percent = total ? static_cast<long long>(done) * 100 / static_cast<long long>(total) : 0;
    CString text;
    text.Format(direction ? L"Downloading clipboard %lld%%" : L"Uploading clipboard %lld%%", percent);
    // The bar pointer is both chosen and used under m_progressLock; the method returns 0 when that
    // direction has no bar.
    std::lock_guard<std::mutex> hold(m_progressLock);
    CRCProgressBar* bar = direction ? m_pDownloadBar : m_pUploadBar;
    if (!bar)
        return 0;
    bar->SetText(text);
    bar->SetProgress(static_cast<int>(done), static_cast<int>(total));
    return 1;
}

bool CRCTask::SendToCanvas(Toolkit::Message& message)
{
    // The message is delivered only when there is a controller, its canvas exists and is open, and
    // the canvas has a listener; otherwise, or when sendTo fails, the result is false.
    IRenderCanvas* canvas = m_pCtrl ? m_pCtrl->GetRenderCanvas() : nullptr;
    Toolkit::MessageListener* listener = canvas && canvas->IsOpen() ? canvas->GetCanvasListener() : nullptr;
    return listener && message.sendTo(listener);
}
