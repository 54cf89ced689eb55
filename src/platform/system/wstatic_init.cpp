#include "platform/system/wstatic_init.h"

#include "platform/kernel/handle_table.h"
#include "platform/locks/interlocked.h"
#include "platform/files/private_profile.h"
#include "platform/registry/registry.h"
#include "platform/text/utf8_locale.h"
#include "platform/kernel/wait_group.h"
#include "platform/time/win_time.h"
#include "platform/kernel/wthread.h"
#include "platform/kernel/wtoken.h"

// Each step may rely on the ones before it.
WStaticInit::WStaticInit(const wchar_t* mainPath, const wchar_t* backupPath)
{
    // The emulation classifies and converts characters in a private UTF-8 locale of
    // its own; the browser's process-wide locale is left as it is.
    Utf8CtypeLocale();
    time_staticInit();
    EnsureHandleTable();
    WThread::staticInit();
    WaitGroup::staticInit();
    interlocked_staticInit();
    privateprofile_staticInit();
    auth_staticInit();
    registry_staticInit(mainPath, backupPath);
}

WStaticInit::~WStaticInit()
{
    // The registry writer may still run when it did not stop in time, and other
    // threads may still be inside emulated calls: the table is retired, not freed.
    closeRegistry();
    RetireHandleTable();
}
