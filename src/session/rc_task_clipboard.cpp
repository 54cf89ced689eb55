// CRCTask: the clipboard packets. Until the clipboard is kept in step, they are
// consumed.
#include "session/rc_task.h"

int CRCTask::PacketHandlerAUTOCLIPBOARD(CChanRecvBuffer*)
{
    return 1;
}

int CRCTask::PacketHandlerWANTAUTOCLIPBOARD(CChanRecvBuffer*)
{
    return 1;
}
