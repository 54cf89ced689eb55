#include "xtcp/stack/runtime/xtcp_debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Held while a line is handed over, so that once xtcpSetDebugCB returns the previous
// sink is never called again; recursive, as a sink may itself cause a line.
std::recursive_mutex g_debugLock;
void (*g_debugCallback)(void*, const char*) = nullptr;
void* g_debugUser = nullptr;

}  // namespace

void xtcpSetDebugCB(void (*callback)(void* user, const char* text), void* user)
{
    std::lock_guard<std::recursive_mutex> hold(g_debugLock);
    g_debugCallback = callback;
    g_debugUser = user;
}

void xtcpDebug(const char* format, ...)
{
    std::lock_guard<std::recursive_mutex> hold(g_debugLock);
    if (!g_debugCallback)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    g_debugCallback(g_debugUser, text);
}

namespace xtcp {

void panic(const char* text)
{
    xtcpDebug("PANIC: %s\n", text);
#ifndef NDEBUG
    std::fprintf(stderr, "xtcp: broken invariant: %s\n", text);
    std::fflush(stderr);
    std::abort();
#endif
}

}  // namespace xtcp
