// The test browser's preferences service, reached the way a browser of that family offers
// it: NS_GetServiceManager, exported by the browser's process (the executable is linked
// with -rdynamic), hands out a service manager whose preferences service gives a root
// branch serving the page's "pref" lines; strings handed out are freed with NS_Free. Every
// object handed out holds a reference and every string is counted, so a reader that does
// not release exactly what it got shows in the counts. Main thread only.
#pragma once

#include <cstdint>

extern "C" uint32_t NS_GetServiceManager(void** result);
extern "C" void NS_Free(void* block);

namespace tb {

// References handed out and not released yet (service manager, service, branches).
int PreferenceReferencesHeld();
// Strings handed out and not freed yet.
int PreferenceStringsHeld();
// Releases beyond what was handed out (a reader releasing twice).
int PreferenceOverReleases();

}  // namespace tb
