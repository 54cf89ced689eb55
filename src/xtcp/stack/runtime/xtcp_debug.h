// The stack's diagnostic lines and its broken-invariant report. Lines go only to the
// callback that xtcpSetDebugCB installs; without one they are dropped.
#pragma once

// Installs the sink of the debug lines (null removes it); once it returns, the previous
// sink is not called again. The callback runs on whatever thread produced the line,
// under the stack's locks: it must not wait for another thread of the stack.
void xtcpSetDebugCB(void (*callback)(void* user, const char* text), void* user);

// Formats at most 1023 characters (always terminated) and hands them to the sink.
void xtcpDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace xtcp {

// A broken internal invariant: logs "PANIC: <text>\n" and returns; a debug build stops
// at once. The caller never carries on over the broken state: it drops the segment,
// the data or the connection it was working on.
void panic(const char* text);

}  // namespace xtcp
