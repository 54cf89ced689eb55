#include "transport/http_connect_dll_lock.h"

CRITICAL_SECTION g_DllLock;

namespace {

// Builds g_DllLock when the library is loaded and removes it when it is unloaded.
struct DllLockLifetime {
    DllLockLifetime() { InitializeCriticalSection(&g_DllLock); }
    ~DllLockLifetime() { DeleteCriticalSection(&g_DllLock); }
};
const DllLockLifetime kDllLockLifetime;

}  // namespace
