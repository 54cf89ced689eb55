// CRCTask: the settings requests sent once the channels stand. None are sent yet.
#include "session/rc_task.h"

void CRCTask::SendWantAutoClipboard()
{
}

void CRCTask::SendInitialSetting()
{
}
