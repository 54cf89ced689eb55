/*
 * Sends transport log lines to one installed sink, all under a single mutex. Each entry point
 * checks the sink and its switch, formats the text into a 1024-character stack buffer and hands it
 * over while still holding the lock. SetTransportLogSink takes the same lock, so replacing or
 * removing the sink waits for any line already in progress.
 */
#include "transport/transport_log.h"

#include <mutex>

#include "platform/text/str_lib.h"

namespace {

// Leaf lock: held while a sink writes; nothing else is taken under it.
std::mutex g_sinkLock;
// Null until a sink is installed; it is read and written only under g_sinkLock.
ITransportLogSink* g_sink = nullptr;

constexpr size_t kLineChars = 1024;

void Format(wchar_t (&line)[kLineChars], const wchar_t* format, va_list arguments)
{
    // A cut line keeps its first 1023 characters (StrFormatVA terminates it).
    if (StrFormatVA(line, kLineChars, format, arguments) < 0)
        line[kLineChars - 1] = 0;
}

}  // namespace

void SetTransportLogSink(ITransportLogSink* sink)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    g_sink = sink;
}

void TransportLog(const char* function, const char* className, const wchar_t* format, ...)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    if (!g_sink || !g_sink->IsEnabled())
        return;
    wchar_t line[kLineChars];
    va_list arguments;
    va_start(arguments, format);
    Format(line, format, arguments);
    va_end(arguments);
    // Null function or class names become empty strings, so the sink never receives null.
    g_sink->Line(function ? function : "", className ? className : "", line);
}

void TransportLogVA(const wchar_t* format, va_list arguments)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    if (!g_sink || !g_sink->IsEnabled())
        return;
    wchar_t line[kLineChars];
    Format(line, format, arguments);
    g_sink->Line("", "", line);
}

void TransportLogPair(const char* function, const char* className, const wchar_t* header, const wchar_t* format,
                      va_list arguments)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    if (!g_sink || !g_sink->IsEnabled())
        return;
    // The header is passed as text, not as a format, so a '%' in it is printed as it stands.
    g_sink->Line(function ? function : "", className ? className : "", header);
    wchar_t line[kLineChars];
    Format(line, format, arguments);
    g_sink->Line("", "", line);
}
