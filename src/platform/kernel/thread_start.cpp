/*
 * Starts worker threads through CreateThread, passing a heap StartRecord that MyThreadProc takes
 * over. MyThreadProc names the thread and runs optional process-wide hooks around the thread
 * function. Every StartThread variant forwards to MyStartThread. Names are kept as pointers in one
 * TLS slot that all threads share and that is allocated on first use; they are also given to the
 * kernel, cut to 15 bytes.
 */
#include "platform/kernel/thread_start.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/kernel/thread_local_storage.h"

namespace {

// Carries the start arguments to the new thread. MyThreadProc owns and frees it; MyStartThread
// frees it only when CreateThread fails.
struct StartRecord {
    LPTHREAD_START_ROUTINE function;
    LPVOID argument;
    const char* name;
};

// Each new thread loads these atomically, so the hooks may be replaced while threads are starting.
std::atomic<ThreadStartHook> g_startHook{nullptr};
std::atomic<ThreadExitHook> g_exitHook{nullptr};
// The TLS index of the thread names; TLS_OUT_OF_INDEXES until first used.
std::atomic<DWORD> g_nameSlot{TLS_OUT_OF_INDEXES};

// Allocates the slot on first use. When two threads race, the compare-exchange keeps one winner.
// On failure TLS_OUT_OF_INDEXES is returned and a later call tries again.
DWORD NameSlot()
{
    DWORD slot = g_nameSlot.load(std::memory_order_acquire);
    if (slot != TLS_OUT_OF_INDEXES)
        return slot;
    const DWORD fresh = TlsAlloc();
    if (fresh == TLS_OUT_OF_INDEXES)
        return fresh;
    // When the exchange fails it stores the winning index into slot, which is what the loser
    // returns after freeing its own key.
    if (g_nameSlot.compare_exchange_strong(slot, fresh, std::memory_order_acq_rel))
        return fresh;
    TlsFree(fresh);  // another thread was first; use its slot
    return slot;
}

// The kernel's name of the thread (at most 15 bytes), so profilers and /proc tell the
// workers apart. Only started threads: the main thread's name is the process's.
void ShowNameToSystem(const char* name)
{
    if (!name)
        return;
    char shown[16] = {};
    // Copying at most 15 bytes into a zeroed 16-byte array always leaves the terminator that
    // pthread_setname_np needs within its 16-byte limit.
    std::strncpy(shown, name, sizeof shown - 1);
    pthread_setname_np(pthread_self(), shown);
}

}  // namespace

HANDLE MyStartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, LPDWORD threadId, const char* name,
                     int priority, bool suspended)
{
    const bool withPriority = priority != KM_NO_THREAD_PRIORITY;
    auto* record = new StartRecord{function, argument, name};
    DWORD id = 0;
    // A priority forces a suspended start, so the priority is in place before the function runs.
    HANDLE thread = CreateThread(nullptr, 0, MyThreadProc, record,
                                 (suspended || withPriority) ? CREATE_SUSPENDED : 0, &id, nullptr);
    if (!thread) {
        delete record;
        return nullptr;
    }
    if (withPriority) {
        SetThreadPriority(thread, priority);
        if (!suspended)
            ResumeThread(thread);
    }
    if (threadId)
        *threadId = id;
    return thread;
}

HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument)
{
    return MyStartThread(function, argument, nullptr, nullptr, KM_NO_THREAD_PRIORITY, false);
}

HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, LPDWORD threadId)
{
    return MyStartThread(function, argument, threadId, nullptr, KM_NO_THREAD_PRIORITY, false);
}

HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, const char* name)
{
    return MyStartThread(function, argument, nullptr, name, KM_NO_THREAD_PRIORITY, false);
}

HANDLE StartThread(LPTHREAD_START_ROUTINE function, LPVOID argument, LPDWORD threadId, const char* name)
{
    return MyStartThread(function, argument, threadId, name, KM_NO_THREAD_PRIORITY, false);
}

HANDLE StartThreadPri(LPTHREAD_START_ROUTINE function, LPVOID argument, int priority)
{
    return MyStartThread(function, argument, nullptr, nullptr, priority, false);
}

HANDLE StartThreadPri(LPTHREAD_START_ROUTINE function, LPVOID argument, int priority, const char* name)
{
    return MyStartThread(function, argument, nullptr, name, priority, false);
}

HANDLE StartThreadSuspended(LPTHREAD_START_ROUTINE function, LPVOID argument, const char* name)
{
    return MyStartThread(function, argument, nullptr, name, KM_NO_THREAD_PRIORITY, true);
}

DWORD MyThreadProc(LPVOID argument)
{
    // Freed also when the thread is terminated inside its function.
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(argument));
    NameStartedThread(record->name);
    if (ThreadStartHook startHook = g_startHook.load(std::memory_order_acquire)) {
        // A refusing start hook also skips the exit hook, because the return comes before it.
        if (startHook() == 0)
            return 0xFFFFFFFFu;
    }
    const DWORD result = record->function(record->argument);
    if (ThreadExitHook exitHook = g_exitHook.load(std::memory_order_acquire))
        exitHook();
    return result;
}

void SetThreadInitProcs(ThreadStartHook startHook, ThreadExitHook exitHook)
{
    g_startHook.store(startHook, std::memory_order_release);
    g_exitHook.store(exitHook, std::memory_order_release);
}

void SetCurrentThreadName(const char* name)
{
    const DWORD slot = NameSlot();
    // Without a slot the name is dropped silently.
    if (slot != TLS_OUT_OF_INDEXES)
        pthread_setspecific(static_cast<pthread_key_t>(slot), name);
}

void NameStartedThread(const char* name)
{
    SetCurrentThreadName(name);
    ShowNameToSystem(name);
}

const char* GetCurrentThreadName()
{
    // Only the slot is checked here, so a thread that set no name gets null once any thread has
    // named itself.
    const DWORD slot = g_nameSlot.load(std::memory_order_acquire);
    if (slot == TLS_OUT_OF_INDEXES)
        return "unnamed";
    // Read directly: TlsGetValue would reset the caller's last error.
    return static_cast<const char*>(pthread_getspecific(static_cast<pthread_key_t>(slot)));
}

bool IsThreadRunning(HANDLE thread)
{
    DWORD code = 0;
    // A failed GetExitCodeThread counts as not running; only a successful query reporting
    // STILL_ACTIVE gives true.
    return thread != nullptr && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}
