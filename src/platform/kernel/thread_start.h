// Starting named worker threads in one call. A thread's name is a pointer kept in a
// thread-local slot (not copied): the text must outlive the thread.
#pragma once

#include "platform/system/win_types.h"
#include "platform/kernel/wthread.h"

#define KM_NO_THREAD_PRIORITY 0x7FFFFFFF

typedef int (*ThreadStartHook)();
typedef void (*ThreadExitHook)();

// Starts function(argument) on an emulated thread named name. With a priority other
// than KM_NO_THREAD_PRIORITY the thread starts suspended, gets the priority and is
// resumed unless suspended is set. Stores the id through threadId when given; null
// when the thread cannot be started.
HANDLE MyStartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, LPDWORD threadId, const char* name,
                     int priority, bool suspended);
HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument);
HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, LPDWORD threadId);
HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, const char* name);
HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, LPDWORD threadId, const char* name);
HANDLE StartThreadPri(LPTHREAD_START_ROUTINE function, LPVOID argument, int priority);
HANDLE StartThreadPri(LPTHREAD_START_ROUTINE function, LPVOID argument, int priority, const char* name);
HANDLE StartThreadSuspended(LPTHREAD_START_ROUTINE function, LPVOID argument, const char* name);

// The thread entry behind MyStartThread (takes the start record).
DWORD MyThreadProc(LPVOID record);
// Process-wide hooks run around every started thread's function; a start hook that
// returns 0 skips the function (result 0xFFFFFFFF). Null unless set.
void SetThreadInitProcs(ThreadStartHook startHook, ThreadExitHook exitHook);

void SetCurrentThreadName(const char* name);
// A thread the library started itself (MyStartThread's, or a std::thread's first step):
// its name for the log and, cut to 15 bytes, the kernel's (for /proc and profilers). The
// name must outlive the thread.
void NameStartedThread(const char* name);
// "unnamed" while no thread has set a name; else the caller's name or null.
const char* GetCurrentThreadName();
// True for a non-null handle of a thread that has not ended.
bool IsThreadRunning(HANDLE thread);
