// CKMCRunnable: the base of a worker-thread object. It owns one emulated thread that
// runs the subclass's Run, a kill event through which the owner asks the thread to
// finish and, optionally, a sync event through which the thread reports reaching a
// point.
#pragma once

#include <atomic>

#include "platform/locks/critical_section.h"
#include "platform/system/win_types.h"

class CKMCRunnable {
public:
    // How long Stop waits for Run to return before it terminates the thread: the
    // owner runs inside the browser and must not hang on a worker for good.
    static constexpr DWORD kStopTimeoutMs = 30000;

    // Throws ATL::CAtlException(0x8007000E) when the lock cannot be made.
    CKMCRunnable(int autoDelete, int withSyncEvent);
    // Closes the events, the thread handle and the lock; does not stop the thread.
    virtual ~CKMCRunnable();
    CKMCRunnable(const CKMCRunnable&) = delete;
    CKMCRunnable& operator=(const CKMCRunnable&) = delete;

    virtual void OnThreadExit() {}
    virtual void Run() = 0;
    virtual void SetThreadID();

    // Starts the thread under the object's name; a second Start while started does
    // nothing. Start and Stop are meant for one owner thread: a Stop that runs between
    // Start's lock and its letting the thread go waits for a thread not yet running.
    void Start();
    // The thread function: SetThreadID, Run, OnThreadExit, Exit, then deletes the
    // object when auto-delete is set.
    static DWORD THRun(void* object);
    CKMCRunnable* Exit();
    int IsStarted() const { return m_bStarted.load(); }
    int IsTerminated() const { return !m_bStarted.load(); }
    HANDLE GetThreadHandle() const { return m_hThread; }
    HANDLE GetKillEvent() const { return m_hKillEvent; }
    // Sets the kill event when started.
    void SetKillEvent();
    // When started: sets the kill event. Then, when a thread was started at all (also
    // one that has ended by itself), waits for it to end, at most kStopTimeoutMs (then
    // it is terminated), so that the owner may delete the object; closes the handle. 0, or -1 when
    // the thread had to be terminated. Run and OnThreadExit must not call Stop, Kill,
    // Start or SetKillEvent on their own object: Stop holds the lock while it waits.
    int Stop();
    // When started: terminates the thread and closes its handle.
    void Kill();
    DWORD WaitTermination();
    // Keeps the pointer: the text must outlive the thread.
    CKMCRunnable* SetName(const char* name);
    void SyncPoint();
    DWORD WaitForSyncPoint();
    DWORD GetThreadID() const { return m_dwThreadID.load(); }

private:
    // Under the lock: terminates the thread and waits (bounded) until it has left
    // the object.
    void TerminateLocked();
    void CloseThreadLocked();

    std::atomic<DWORD> m_dwThreadID{0};
    // Taken by Start, Stop, Kill and SetKillEvent; held across Stop's wait.
    CRITICAL_SECTION m_lock;
    HANDLE m_hThread = nullptr;
    HANDLE m_hKillEvent = nullptr;
    std::atomic<int> m_bStarted{0};
    int m_bAutoDelete;
    const char* m_pszName = "Runnable";
    HANDLE m_hSyncEvent = nullptr;
};
