#include "plugin/platform_base.h"

#include "base/preferences_location.h"
#include "platform/system/wstatic_init.h"

namespace {

int s_starts = 0;

}  // namespace

void StartPlatformBaseOnce()
{
    // Built on the first call; its destruction is registered then, after every static
    // object of the library, so at unload it runs first: the registry's last write still
    // finds them. An empty path (no home) keeps the registry in memory.
    static const WStaticInit platformBase = [] {
        ++s_starts;
        const CString backup = GetPreferencesLocation(true);
        const CString main = GetPreferencesLocation(false);
        return WStaticInit(main.GetString(), backup.GetString());
    }();
    (void)platformBase;
}

int PlatformBaseStarts()
{
    return s_starts;
}
