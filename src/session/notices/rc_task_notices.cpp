// CRCTask: the host's notices: message boxes (126) and their answers (314), the idle
// warning (128) and the postponement (316), on-the-fly items (127), permissions
// (601-607), redirects (120) and pointer moves (111).
#include <memory>

#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
#include "session/notification_base.h"
#include "session/task/packet_text.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/render/render_canvas.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"
#include "toolkit/windows/window.h"
#include "transport/kmc_context.h"
#include "session/channels/vchannel.h"

namespace {

constexpr int kMsgNoticeTitle = 163;
// Packet 126: the header fields end at 48, where the strings begin.
constexpr size_t kMsgBoxHeaderSize = 48;
constexpr size_t kOnTheFlyHeaderSize = 24;

// The record goes with the message: once the listener's handler has run, the receiver
// owns it; a refused or withdrawn delivery deletes it with the message.
class NotificationMessage : public Toolkit::MessageSendNotification {
public:
    // The base class gets the raw pointer; the unique_ptr keeps ownership until the handler has
    // run.
    explicit NotificationMessage(std::unique_ptr<NotificationBase> record)
        : MessageSendNotification(record.get()), m_record(std::move(record))
    {
    }
    void sendCallback() override
    {
        // Released before the base callback, so destroying the message no longer deletes the
        // record, which the receiver now owns.
        NotificationBase* handedOver = m_record.release();
        (void)handedOver;
        MessageSendNotification::sendCallback();
    }

private:
    std::unique_ptr<NotificationBase> m_record;
};

}  // namespace

// A null buffer, a negative offset or a count of zero or less empties `out` and returns 0;
// otherwise the result is that of the UTF-16 conversion of `count` units starting at `offset`.
int CRCTask::BufferToCString(char* buffer, int offset, CString& out, int count)
{
    if (!buffer || offset < 0 || count <= 0) {
        out.Empty();
        return 0;
    }
    return Utf16UnitsToCString(reinterpret_cast<unsigned char*>(buffer) + offset, static_cast<size_t>(count), out);
}

// Layout: the id at 8, the text's byte length at 12, then four (value, label byte length) pairs at
// 16 + 8i and 20 + 8i; the text and the four labels follow at 48 in that order.
int CRCTask::PacketHandlerRCMSGBOX(CChanRecvBuffer* buffer)
{
    const size_t total = HeldPacketLength(buffer);
    if (total < kMsgBoxHeaderSize)
        return 0;
    const unsigned char* packet = buffer->data();
    auto record = std::make_unique<NotificationBase>();
    record->m_dwId = GetU32(packet + 8);
    const DWORD textBytes = GetU32(packet + 12);
    // A text length of 0 closes the box with this id.
    if (textBytes == 0) {
        record->m_nKind = NotificationBase::kKindClose;
    } else {
        // Each string starts where the one before it ends by its stated length; the
        // sum is kept in 64 bits, so lengths that run past the packet only cut.
        uint64_t at = kMsgBoxHeaderSize;
        ReadPacketUtf16(packet, total, at, textBytes, record->m_strText);
        at += textBytes;
        CString labels[NotificationBase::kMaxButtons];
        int values[NotificationBase::kMaxButtons];
        int count = 0;
        // The count is the highest index with a nonzero value, plus one: values {1, 0, 2, 0} give
        // 3 buttons, and the second button keeps its label with value 0.
        for (int i = 0; i < NotificationBase::kMaxButtons; ++i) {
            values[i] = static_cast<int>(GetU32(packet + 16 + 8 * i));
            const DWORD labelBytes = GetU32(packet + 20 + 8 * i);
            if (labelBytes != 0)
                ReadPacketUtf16(packet, total, at, labelBytes, labels[i]);
            // The position moves past each stated length, even when the label is not read.
            at += labelBytes;
            if (values[i] != 0)
                count = i + 1;
        }
        // Only boxes with text get a title; a close notice has only its kind and id.
        record->m_strTitle = Context()->GetMsg(kMsgNoticeTitle);
        if (count == 0) {
            record->m_nKind = NotificationBase::kKindText;
        } else {
            record->m_nKind = NotificationBase::kKindButtons;
            record->m_nButtons = count;
            for (int i = 0; i < count; ++i) {
                record->m_strLabel[i] = labels[i];
                record->m_nValue[i] = values[i];
            }
        }
    }
    (new NotificationMessage(std::move(record)))->postTo(m_pCtrl->GetSessionListener());
    return 1;
}

// A result of 0 sends nothing and returns 0; otherwise a 16-byte packet carrying the type, the
// length, the box id and the result goes on the control channel.
int CRCTask::RcMsgBoxDismissed(int id, int result)
{
    if (result == 0)
        return 0;
    unsigned char packet[16];
    PutU32(packet, kPacketMSGBOXANSWER);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, static_cast<DWORD>(id));
    PutU32(packet + 12, static_cast<DWORD>(result));
    return ChannelSend(kVChannelTagRCTL, packet, sizeof packet);
}

int CRCTask::PacketHandlerIDDLEIMMINENT(CChanRecvBuffer* buffer)
{
    // At least 12 bytes are needed so that the 32-bit value at 8, which is posted with the
    // warning, is inside the packet.
    if (HeldPacketLength(buffer) <= 11)
        return 0;
    (new Toolkit::MessageIddleImminent(GetU32(buffer->data() + 8)))->postTo(m_pCtrl->GetSessionListener());
    return 1;
}

// The postponement is a bare 8-byte header: the type, then the length.
int CRCTask::SendPOSTPONEPacket()
{
    unsigned char packet[8];
    PutU32(packet, kPacketPOSTPONE);
    PutU32(packet + 4, sizeof packet);
    return ChannelSend(kVChannelTagRCTL, packet, sizeof packet);
}

int CRCTask::PackethandlerONTHEFLYITEM(CChanRecvBuffer* buffer)
{
    const size_t total = HeldPacketLength(buffer);
    if (total < kOnTheFlyHeaderSize)
        return 0;
    const unsigned char* packet = buffer->data();
    CRCOnTheFlyItem item;
    // The label: UTF-16LE like the host's other texts, up to a zero unit or the end.
    ReadPacketUtf16(packet, total, kOnTheFlyHeaderSize, total - kOnTheFlyHeaderSize, item.m_strLabel);
    // Fields: the id at 8, the ticked state at 12, the changeable flag at 16.
    item.m_dwId = GetU32(packet + 8);
    item.m_dwChangeable = GetU32(packet + 16);
    item.m_dwTicked = GetU32(packet + 12);
    m_pOnTheFly->Update(&item);
    return 1;
}

int CRCTask::PacketHandlerPERMISSION(int permission)
{
    (new Toolkit::MessagePermission(permission))->postTo(m_pCtrl->GetSessionListener());
    return 1;
}

// The address area's length is at 8 and its UTF-8 bytes begin at 12; it must hold a zero byte, so
// decoding stops inside the packet.
int CRCTask::PacketHandlerRedirect(CChanRecvBuffer* buffer)
{
    const size_t total = HeldPacketLength(buffer);
    if (total <= 11)
        return 0;
    const unsigned char* packet = buffer->data();
    const uint64_t area = GetU32(packet + 8);
    // `area` is 64-bit, so adding 12 cannot wrap.
    if (total < area + 12)
        return 0;
    const unsigned char* address = packet + 12;
    bool terminated = false;
    for (uint64_t i = 0; i < area && !terminated; ++i)
        terminated = address[i] == 0;
    if (!terminated) {
        TK_LOG("redirect without a terminated address\n");
        return 0;
    }
    // The decoded text is freed with StrFree once it has been passed on; a failed decode returns
    // 0.
    wchar_t* location = StrDecodeUTF8(reinterpret_cast<const char*>(address));
    if (!location)
        return 0;
    // The canvas window's location operation does nothing: a host's redirect is not
    // followed (the handshake's own REDIRECT is).
    IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas();
    if (Toolkit::Window* window = canvas ? canvas->GetCanvasWindow() : nullptr)
        window->setLocation(location);
    StrFree(location);
    return 1;
}

int CRCTask::PacketHandlerMOUSEMOVE(CChanRecvBuffer* buffer)
{
    // A pointer move of at least 16 bytes is accepted and has no further effect.
    return HeldPacketLength(buffer) >= 16 ? 1 : 0;
}

// Writes the low `count` bytes of `value` (4 at most) little-endian from `index`: 0x01020304 with
// a count of 2 writes 04 03.
void CRCTask::SetInt(unsigned char* buffer, int count, int index, int value)
{
    const auto bits = static_cast<unsigned int>(value);
    for (int i = 0; i < count && i < 4; ++i)
        buffer[index + i] = static_cast<unsigned char>(bits >> (8 * i));
}

bool CRCTask::OnConnDlgClosing()
{
    ISessionToolbar* toolbar = m_pCtrl->GetToolbar();
    // With no toolbar the result is false; otherwise it is the result of ShowFullScreenTip.
    return toolbar && toolbar->ShowFullScreenTip();
}

void CRCTask::FullScreenModeChanged(int)
{
    if (IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas())
        canvas->InvalidateCanvas();
}
