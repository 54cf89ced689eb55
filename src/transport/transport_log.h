// The debug log as the transport layer writes it. The GUI toolkit, which owns the log
// file and the switch that enables it, installs its sink at start-up; until then (and
// in builds without it) lines go nowhere. Tests install a recording sink.
#pragma once

#include <cstdarg>

class ITransportLogSink {
public:
    virtual ~ITransportLogSink() = default;
    // Cheap test so that disabled logging costs no formatting.
    virtual bool IsEnabled() const = 0;
    // One line: the function and class it comes from (either may be empty) and the
    // text, already formatted. May be called from any thread, one at a time (the sink
    // runs under the log's lock, so it must not log through this file itself).
    virtual void Line(const char* function, const char* className, const wchar_t* text) = 0;
};

// Installs the sink (null removes it). When this returns, no thread is inside the
// sink that was installed before, so the caller may destroy it.
void SetTransportLogSink(ITransportLogSink* sink);

// One line with a Windows-style wide format ("%s" wide, "%S" narrow UTF-8 text).
void TransportLog(const char* function, const char* className, const wchar_t* format, ...);
// One line with empty function and class; the text is cut at 1023 characters.
void TransportLogVA(const wchar_t* format, va_list arguments);
// Both lines of one socket log entry under one hold of the sink: the header line with
// function, class and header text, then the entry itself, so entries of two threads
// never interleave.
void TransportLogPair(const char* function, const char* className, const wchar_t* header, const wchar_t* format,
                      va_list arguments);
