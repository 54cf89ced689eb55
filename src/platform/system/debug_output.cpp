#include "platform/system/debug_output.h"

#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/text/code_page.h"

namespace {

void SystemLogSink(void*, const char* text)
{
    syslog(LOG_DEBUG, "%s", text);
}

struct InstalledSink {
    DebugOutputSink sink = SystemLogSink;
    void* context = nullptr;
};

// Guards the installed sink only; the sink runs outside it.
std::mutex& SinkLock()
{
    static std::mutex lock;
    return lock;
}

InstalledSink& Installed()
{
    static InstalledSink installed;
    return installed;
}

constexpr int kWideOutputBytes = 1000;

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink, void* context)
{
    std::lock_guard<std::mutex> hold(SinkLock());
    Installed().sink = sink ? sink : SystemLogSink;
    Installed().context = sink ? context : nullptr;
}

void OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    InstalledSink current;
    {
        std::lock_guard<std::mutex> hold(SinkLock());
        current = Installed();
    }
    const int savedErrno = errno;
    current.sink(current.context, text);
    errno = savedErrno;
}

void OutputDebugStringW(LPCWSTR text)
{
    if (!text)
        return;
    // Whole characters up to the failure stay in the buffer when the text is too long
    // (or holds a value that is no character); the zero fill terminates them.
    char utf8[kWideOutputBytes] = {};
    const int savedErrno = errno;
    if (text[0] != 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, kWideOutputBytes - 1, nullptr, nullptr);
    errno = savedErrno;
    OutputDebugStringA(utf8);
}
