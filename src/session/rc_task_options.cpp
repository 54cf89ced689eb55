// CRCTask: the client options and cookies kept in the registry. Until their reader is
// built every read finds nothing, so the page's parameters and the defaults hold.
#include "session/rc_task.h"

int CRCTask::GetCookie(CString, CString&)
{
    return 0;
}

int CRCTask::GetGlobalCookie(CString, CString&)
{
    return 0;
}

int CRCTask::GetClientOptionAdvancedToolbar()
{
    return 0;
}
