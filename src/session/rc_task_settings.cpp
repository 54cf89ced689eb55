// CRCTask: requests to the host about the session's settings. The clipboard wish and
// the on-the-fly options are built; the initial settings come later.
#include "session/clipboard_packet.h"
#include "session/rc_task.h"
#include "session/vchannel.h"
#include "session/wire_bytes.h"

namespace {

// The user's change of an on-the-fly option (RCTL): u32 type, u32 length 16, u32 item
// id, u32 new value.
constexpr DWORD kOnTheFlyChangePacketType = 315;

}  // namespace

int CRCTask::SendWantAutoClipboard()
{
    if (!m_bSendClipboard)
        return 0;
    unsigned char packet[kWantClipboardSize];
    PutU32(packet, kWantClipboardPacketType);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, kClipboardOfferBytes);
    return ChannelSend(kVChannelTagCLIP, packet, sizeof packet);
}

int CRCTask::OnTheFlyEvent(DWORD id, DWORD value)
{
    unsigned char packet[16];
    PutU32(packet, kOnTheFlyChangePacketType);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, id);
    PutU32(packet + 12, value);
    return ChannelSend(kVChannelTagRCTL, packet, sizeof packet);
}

void CRCTask::SendInitialSetting()
{
}
