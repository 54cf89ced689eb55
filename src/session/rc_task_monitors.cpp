// CRCTask: the host's monitor and terminal-session lists. Until they are handled, their
// packets are consumed.
#include "session/rc_task.h"

int CRCTask::PacketHandlerWTSINFO(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerMONITORS(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerMONITORS_EX(CChanRecvBuffer*)
{
    return 1;
}
