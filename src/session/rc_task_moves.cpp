// CRCTask: copy and fill moves. Until they are applied, their packets are consumed.
#include "session/rc_task.h"

int CRCTask::PacketHandlerMOVES(CChanRecvBuffer*)
{
    return 1;
}
