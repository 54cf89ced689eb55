// Emulated Win32 threads: a WThread behind a HANDLE runs on a detached POSIX thread
// with a small numeric id, an exit code, a locale and a security token.
#pragma once

#include <pthread.h>

#include "platform/text/code_page.h"
#include "platform/kernel/kernel_object.h"
#include "platform/system/win_types.h"

class MsgQueue;
class WToken;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID argument);
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

// Signalled means the thread has ended: a thread that returns or calls ExitThread is
// marked ended only after its per-thread data has been destroyed (C++ thread_local
// objects and all but the last round of thread-specific destructors), so a waiter
// never races with them; TerminateThread marks it ended at once. One reference is
// held by the running thread itself and dropped as the last thing the POSIX thread
// does with the object, so the object outlives every use of it on that thread, also
// when the thread is cancelled.
class WThread : public WObject {
public:
    WThread(SIZE_T stackSize, LPTHREAD_START_ROUTINE function, LPVOID argument, DWORD flags, LCID locale,
            WToken* token, const wchar_t* name);
    ~WThread() override;
    int isThread() const override { return 1; }

    // Starts the POSIX thread and returns once it has recorded itself; false when no
    // thread could be created (nothing runs then).
    bool start();
    // 1 when the thread was waiting to be resumed (it runs now), else 0.
    DWORD resume();
    // Stores the exit code; the first call marks the thread ended and wakes waiters.
    void exitThread(DWORD code);
    // Cancels a thread that has not ended yet and marks it ended with the code.
    // Non-zero when it had not ended.
    BOOL terminate(DWORD code);
    // Ends the calling thread with the code.
    [[noreturn]] static void exitCurrentThread(DWORD code);

    DWORD getId() const { return m_dwThreadId; }
    DWORD getExitCode() const;
    LCID getLocale() const { return m_lcid; }
    void setLocale(LCID locale) { m_lcid = locale; }
    WToken* getToken() const { return m_pToken; }
    MsgQueue* getMsgQueue() const { return m_pMsgQueue; }
    // pthread_setschedparam / getschedparam on a thread that still runs; false when
    // the POSIX thread is gone.
    bool setSchedPriority(int priority);
    // Whether the POSIX thread has not yet left its last use of this object (it may
    // still be unwinding after a terminate).
    bool posixThreadRunning() const;
    bool getSchedPriority(int* priority);

    // The caller's own thread object; null on threads the emulation did not create.
    static WThread* current();
    // The thread of that id with a reference added, or null.
    static WThread* referenceById(DWORD threadId);
    // Start-up hook: the id map and the thread record are ready from load time.
    static void staticInit() {}

private:
    static void* run(void* self);
    // The end key's destructor: stores itself again until the end round, then
    // finishPosixThread.
    static void endOfThread(void* self);
    // Marks the object ended with the thread's own code (unless it was already),
    // then drops the running thread's reference.
    void finishPosixThread();
    friend class RunEpilogue;

    DWORD m_dwThreadId = 0;
    DWORD m_dwExitCode = STILL_ACTIVE;
    DWORD m_dwOwnExitCode = STILL_ACTIVE;  // the code the thread ended with; its own thread only
    int m_nEndRounds = 0;                  // end-key destructor rounds; its own thread only
    int m_nSuspended = 0;
    bool m_bResumeRequested = false;
    bool m_bStartReported = false;
    bool m_bEnded = false;         // under m_exitMutex
    bool m_bPosixAlive = false;    // under m_exitMutex: m_thread may be used
    pthread_t m_thread{};
    pthread_cond_t m_startCond;
    pthread_mutex_t m_startMutex;
    pthread_cond_t m_resumeCond;
    pthread_mutex_t m_resumeMutex;
    mutable pthread_mutex_t m_exitMutex;
    SIZE_T m_nStackSize;
    LPTHREAD_START_ROUTINE m_pfnFunction;
    LPVOID m_pArgument;
    DWORD m_dwFlags;
    LCID m_lcid;
    WToken* m_pToken;
    MsgQueue* m_pMsgQueue;
};

// The handle may be the pseudo-handle -2 (the caller); null with error 6 when it is
// not a thread (null without error for -2 on a foreign thread). Adds a reference.
WThread* referenceWThread(HANDLE thread);

// Whether the thread behind the handle may still be executing (also after a
// TerminateThread, until its cancellation has unwound); false for other handles.
bool IsPosixThreadRunning(HANDLE thread);

// security is ignored; name (optional) becomes the object's name. Null when the
// table is full or no thread can be created (error 8); the id is written first.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE function,
                    LPVOID argument, DWORD flags, LPDWORD threadId, LPCWSTR name = nullptr);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*function)(void*), void* argument,
                         unsigned flags, unsigned* threadId, LPCWSTR name = nullptr);
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
HANDLE GetCurrentThread_win();
// 0 on threads the emulation did not create.
DWORD GetCurrentThreadId();
DWORD GetThreadId(HANDLE thread);
HANDLE OpenThread(DWORD access, BOOL inherit, DWORD threadId);
DWORD ResumeThread(HANDLE thread);
// Accepts 15..47 (error 87 otherwise); the POSIX call's outcome is not checked.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);
const wchar_t* _GetCurrentThreadName();
// Tokens are never handed out as handles: stores 0 and returns 0 for a valid thread.
BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, HANDLE* token);
HANDLE allocateNewTokenHandle(WToken* token);
