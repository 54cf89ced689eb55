// CRCTask: cursor shapes and their cache. Until they are decoded, their packets are
// consumed.
#include "session/rc_task.h"

int CRCTask::PacketHandlerCURSORSHAPE(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerCURSORSHAPE_USE_CACHE(CChanRecvBuffer*)
{
    return 1;
}
