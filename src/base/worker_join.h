// Joining a worker thread of a base class before its owner is freed.
#pragma once

#include "platform/kernel/handle_table.h"
#include "platform/kernel/thread_local_storage.h"
#include "platform/kernel/wait_group.h"
#include "platform/kernel/wthread.h"

// Waits until the thread has ended and its POSIX thread has let go of the thread
// object, then closes the handle, so the object is freed here and not by a thread
// that may still be finishing while the process exits. The caller has already told
// the thread to stop; every wait of the worker includes that stop.
inline void JoinWorkerThread(HANDLE thread)
{
    if (!thread)
        return;
    WaitForSingleObject(thread, INFINITE);
    // The POSIX thread only unwinds now; its last steps take microseconds.
    for (int i = 0; i < 1000 && IsPosixThreadRunning(thread); ++i)
        Sleep(1);
    CloseHandle(thread);
}
