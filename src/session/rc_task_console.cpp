// CRCTask: the text-console mode. Until it is built, its packets are consumed.
#include "session/rc_task.h"

void CRCTask::ConsoleInit()
{
}

void CRCTask::ConsoleExit()
{
}

int CRCTask::PacketHandlerCONSOLEDATA(CChanRecvBuffer*)
{
    return 1;
}
