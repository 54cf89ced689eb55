// CRCTask: the host's notices: pointer moves, redirects, message boxes, on-the-fly
// items, the idle warning and permissions. Until they are handled, their packets are
// consumed.
#include "session/rc_task.h"

int CRCTask::PacketHandlerMOUSEMOVE(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerRedirect(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerRCMSGBOX(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PackethandlerONTHEFLYITEM(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerIDDLEIMMINENT(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerPERMISSION(int)
{
    return 1;
}
