// The emulation layer's diagnostic log. Records go to a sink that a higher layer
// installs (the GUI toolkit's log, or a test's own); until one is installed they are
// queued in memory (at most kWinlogQueueLimit; the oldest go first, and one record
// tells how many were dropped) and replayed, in order, when it is.
#pragma once

#include <cstdarg>
#include <cstddef>

// Numbered like syslog priorities.
enum WINLOG_LEVEL {
    WINLOG_ERROR = 3,
    WINLOG_INFO = 6,
    WINLOG_DEBUG = 7,
};

// Called on the writer's thread; module and text are valid only during the call.
// Several threads may be inside the sink at once.
typedef void (*WINLOG_CALLBACK)(void* context, WINLOG_LEVEL level, const wchar_t* module, const wchar_t* text);

constexpr size_t kWinlogQueueLimit = 10000;

// Wide-character C formatting: "%s"/"%hs" take a UTF-8 string, "%S"/"%ls" a wide one.
// A null module reaches the sink as the empty string. The last error (errno) is kept.
void winlog(WINLOG_LEVEL level, const wchar_t* module, const wchar_t* format, ...);
void winlog_va(WINLOG_LEVEL level, const wchar_t* module, const wchar_t* format, va_list arguments);

// Installs the sink (replacing any earlier one) and hands it every queued record,
// oldest first. A null sink only clears the installed one: later records queue again.
// No lock is held while a sink runs. While the queue is handed over, records of other
// threads queue behind it, so each thread's records reach the sink in order; a record
// the sink itself writes during the hand-over goes to it at once.
void winlog_setcallback(WINLOG_CALLBACK sink, void* context);
