// CRCTask: the display of a running session (renderers and overlays), input capture
// and the host's input lock. Nothing is shown yet.
#include "session/rc_task.h"

void CRCTask::InitDisplay()
{
}

void CRCTask::DestroyDisplay()
{
}

void CRCTask::LockInput()
{
}

void CRCTask::ReleaseInput()
{
}

void CRCTask::LockRemoteStatusMessage(CString)
{
}

void CRCTask::ReleaseRemoteStatusMessage()
{
}
