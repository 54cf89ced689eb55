// The file and stream side of the toolkit's log (see toolkit/log.h).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/system/winlog.h"

namespace Toolkit {

class LogPrivate {
public:
    // Once per process (until Log::resetForTesting): opens "$HOME/.zelvaro/kmctrl.log"
    // for appending (mode 0600 when created; the folder is not created). A second call
    // logs "Logging already initialized".
    static void init();
    // Whether "$HOME/.zelvaro/enable_log" exists.
    static bool checkEnabled();
    // Makes the log the sink of winlog and of the transport layer.
    static void installSinks();
    // Closes the file and removes the sinks.
    static void reset();

    void log(const char* format, va_list arguments);
    void backtrace();

    // The winlog sink: "<module> - <text>", whatever the level.
    static void winlogcallback(void* context, WINLOG_LEVEL level, const wchar_t* module, const wchar_t* text);

private:
    static std::atomic<FILE*> s_logFile;
    static bool s_initialized;
};

}  // namespace Toolkit
