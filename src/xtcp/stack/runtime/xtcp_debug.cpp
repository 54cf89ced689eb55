#include "xtcp/stack/runtime/xtcp_debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_debugLock;
void (*g_debugCallback)(void*, const char*) = nullptr;
void* g_debugUser = nullptr;

}  // namespace

void xtcpSetDebugCB(void (*callback)(void* user, const char* text), void* user)
{
    std::lock_guard<std::mutex> hold(g_debugLock);
    g_debugCallback = callback;
    g_debugUser = user;
}

void xtcpDebug(const char* format, ...)
{
    void (*callback)(void*, const char*);
    void* user;
    {
        std::lock_guard<std::mutex> hold(g_debugLock);
        callback = g_debugCallback;
        user = g_debugUser;
    }
    if (!callback)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    callback(user, text);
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
