// CRCTask: the display of a running session (renderers and overlays) and input
// capture. Nothing is shown yet.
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
