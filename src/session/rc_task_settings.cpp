// CRCTask: requests to the host about the session's settings. The special events, the
// clipboard wish and the on-the-fly options are built; the initial settings and the
// progress texts come later.
#include "session/clipboard_packet.h"
#include "session/rc_packet.h"
#include "session/rc_task.h"
#include "session/vchannel.h"

int CRCTask::SendSpecialEvent(int code)
{
    unsigned char packet[12];
    PutU32(packet, kPacketSPECIALEVENT);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, static_cast<DWORD>(code));
    return ChannelSend(kVChannelTagRCTL, packet, sizeof packet);
}

int CRCTask::SendConnSpeedReq(int fast)
{
    return SendSpecialEvent(fast ? kSpecialEventFastLink : kSpecialEventSlowLink);
}

int CRCTask::SendWantAutoClipboard()
{
    if (!m_bSendClipboard)
        return 0;
    unsigned char packet[kWantClipboardSize];
    PutU32(packet, kPacketWANTAUTOCLIPBOARD);
    PutU32(packet + 4, sizeof packet);
    PutU32(packet + 8, kClipboardOfferBytes);
    return ChannelSend(kVChannelTagCLIP, packet, sizeof packet);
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

void CRCTask::SendInitialSetting()
{
}

void CRCTask::HandleProgress(DWORD, int, DWORD, DWORD, DWORD)
{
}
