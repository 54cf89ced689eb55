#include "base/kmc_runnable.h"

#include "base/atl_exception.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/thread_local_storage.h"
#include "platform/kernel/thread_start.h"
#include "platform/kernel/wait_group.h"
#include "platform/system/winlog.h"
#include "platform/kernel/wthread.h"

namespace {

// After a terminate, how long to wait for the thread to unwind out of the object.
constexpr int kUnwindPolls = 2000;

class SectionLock {
public:
    explicit SectionLock(CRITICAL_SECTION* section) : m_pSection(section) { EnterCriticalSection(m_pSection); }
    ~SectionLock() { LeaveCriticalSection(m_pSection); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CRITICAL_SECTION* m_pSection;
};

}  // namespace

CKMCRunnable::CKMCRunnable(int autoDelete, int withSyncEvent) : m_bAutoDelete(autoDelete)
{
    try {
        InitializeCriticalSection(&m_lock);
    } catch (const SEH_STATUS_NO_MEMORY&) {
        throw ATL::CAtlException(E_OUTOFMEMORY);
    }
    m_hKillEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (withSyncEvent)
        m_hSyncEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CKMCRunnable::~CKMCRunnable()
{
    // Closing the handle does not stop the thread; it only lets the thread object go
    // once the thread has ended, instead of keeping it for the life of the process.
    if (m_hThread)
        CloseHandle(m_hThread);
    if (m_hKillEvent)
        CloseHandle(m_hKillEvent);
    if (m_hSyncEvent)
        CloseHandle(m_hSyncEvent);
    DeleteCriticalSection(&m_lock);
}

void CKMCRunnable::SetThreadID()
{
    m_dwThreadID = GetCurrentThreadId();
}

void CKMCRunnable::Start()
{
    HANDLE thread;
    {
        SectionLock lock(&m_lock);
        if (m_bStarted)
            return;
        // The thread is created suspended and let go only after the lock is left:
        // an auto-delete object may be gone as soon as it runs.
        thread = StartThreadSuspended(&CKMCRunnable::THRun, this, m_pszName);
        if (!thread) {
            winlog(WINLOG_ERROR, L"Runnable", L"Cannot start thread %s", m_pszName);
            return;
        }
        m_hThread = thread;
        m_bStarted = 1;
    }
    ResumeThread(thread);
}

DWORD CKMCRunnable::THRun(void* object)
{
    auto* self = static_cast<CKMCRunnable*>(object);
    self->SetThreadID();
    self->Run();
    self->OnThreadExit();
    // Once Exit has run, the owner may see the thread as ended and delete the object.
    const int autoDelete = self->m_bAutoDelete;
    self->Exit();
    if (autoDelete)
        delete self;
    return 0;
}

CKMCRunnable* CKMCRunnable::Exit()
{
    m_bStarted = 0;
    return this;
}

void CKMCRunnable::SetKillEvent()
{
    SectionLock lock(&m_lock);
    if (m_bStarted)
        SetEvent(m_hKillEvent);
}

int CKMCRunnable::Stop()
{
    SectionLock lock(&m_lock);
    if (!m_hThread)
        return 0;
    int result = 0;
    if (m_bStarted)
        SetEvent(m_hKillEvent);
    // A thread that has left Run by itself may still be on its way out of THRun: it is
    // waited for too, so that the owner may delete the object when Stop returns.
    if (WaitForSingleObject(m_hThread, kStopTimeoutMs) != WAIT_OBJECT_0) {
        winlog(WINLOG_ERROR, L"Runnable", L"Thread %s did not stop in time; terminating it", m_pszName);
        TerminateLocked();
        result = -1;
    }
    CloseThreadLocked();
    return result;
}

void CKMCRunnable::Kill()
{
    SectionLock lock(&m_lock);
    if (!m_hThread)
        return;
    if (m_bStarted)
        TerminateLocked();
    CloseThreadLocked();
}

void CKMCRunnable::TerminateLocked()
{
    TerminateThread(m_hThread, 0);
    // The cancelled thread unwinds Run's frames, which may still use this object:
    // give it the time to leave before the owner may delete the object.
    for (int i = 0; i < kUnwindPolls && IsPosixThreadRunning(m_hThread); ++i)
        Sleep(1);
}

void CKMCRunnable::CloseThreadLocked()
{
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_bStarted = 0;
}

DWORD CKMCRunnable::WaitTermination()
{
    return WaitForSingleObject(m_hThread, INFINITE);
}

CKMCRunnable* CKMCRunnable::SetName(const char* name)
{
    m_pszName = name;
    return this;
}

void CKMCRunnable::SyncPoint()
{
    if (m_hSyncEvent)
        SetEvent(m_hSyncEvent);
}

DWORD CKMCRunnable::WaitForSyncPoint()
{
    return m_hSyncEvent ? WaitForSingleObject(m_hSyncEvent, INFINITE) : WAIT_FAILED;
}
