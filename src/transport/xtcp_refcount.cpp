#include "transport/xtcp_refcount.h"

#include <mutex>

#include "xtcp/stack/api/xtcp.h"

namespace {

// The stack's start and stop run under the lock, so a second socket never uses a stack
// that is still starting or already stopping.
std::mutex g_lock;
int g_references = 0;

}  // namespace

int XTCPInit()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_references == 0 && !xtcpInit())
        return 0;
    ++g_references;
    return 1;
}

void XTCPCleanup()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_references == 0)
        return;
    if (--g_references == 0)
        xtcpCleanup();
}

int XTCPReferences()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_references;
}
