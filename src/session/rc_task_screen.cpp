// CRCTask: screen information and full screen images. Until they are decoded, their
// packets are consumed.
#include "session/rc_task.h"

int CRCTask::PacketHandlerSCREENINFO(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerSCREENINIT(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerLZFSCREENINIT(CChanRecvBuffer*)
{
    return 1;
}
