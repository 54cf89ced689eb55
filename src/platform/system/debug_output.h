// Debug output of the emulation. By default the text goes to the system log at debug
// priority; tests and hosts without a system log install a sink of their own.
#pragma once

#include "platform/system/win_types.h"

// Receives each debug text (UTF-8, terminated) on the writing thread.
using DebugOutputSink = void (*)(void* context, const char* text);

// Installs sink and context for every later call; a null sink restores the system log.
void SetDebugOutputSink(DebugOutputSink sink, void* context);

// A null text writes nothing.
void OutputDebugStringA(LPCSTR text);
// Converted to UTF-8 into 1000 bytes: a longer text is cut, always terminated.
void OutputDebugStringW(LPCWSTR text);
