// CRCTask: requests to the host about the session's settings. The special events are
// built; the initial settings, the clipboard wish and the progress texts come later.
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

void CRCTask::SendWantAutoClipboard()
{
}

void CRCTask::SendInitialSetting()
{
}

void CRCTask::HandleProgress(DWORD, int, DWORD, DWORD, DWORD)
{
}
