// CRCTask: received frames and the progress of queued clipboard data. Packets are not
// dispatched yet: what arrives is consumed.
#include "session/rc_task.h"

void CRCTask::ReceivedData(DWORD, void*, DWORD)
{
}

void CRCTask::HandleProgress(DWORD, int, DWORD, DWORD, DWORD)
{
}
