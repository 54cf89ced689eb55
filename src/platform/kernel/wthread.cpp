#include "platform/kernel/wthread.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "platform/kernel/cancel_guard.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/km_assert.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/kernel/msg_queue.h"
#include "platform/locks/pthread_mutex.h"
#include "platform/kernel/wtoken.h"

namespace {

const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// The calling thread's own object (null on threads the emulation did not create).
thread_local WThread* gp_tsdpWThread = nullptr;

// Thread id -> object. The lock also covers the last id given out and is held across
// a look-up and the reference it takes, so that the destructor (which removes the
// entry under it) cannot free an object being looked up. Never destroyed: detached
// threads may still end while the process runs its exit handlers.
struct ThreadIdMap {
    std::mutex lock;
    std::unordered_map<DWORD, WThread*> threads;
    DWORD lastId = 0;
};

ThreadIdMap& IdMap()
{
    static ThreadIdMap* const map = new ThreadIdMap();
    return *map;
}

DWORD AssignThreadId(WThread* thread)
{
    ThreadIdMap& map = IdMap();
    std::lock_guard<std::mutex> lock(map.lock);
    DWORD& g_dwLastThreadID = map.lastId;
    auto& gp_mapIDWThread = map.threads;
    DWORD id = g_dwLastThreadID;
    do {
        ++id;
    } while (id == 0 || gp_mapIDWThread.count(id));
    g_dwLastThreadID = id;
    gp_mapIDWThread[id] = thread;
    return id;
}

// The round of thread-specific destructors in which an ended thread is finally marked
// ended: one before the last round, which sanitizer run-times keep for their own
// thread teardown. POSIX guarantees at least PTHREAD_DESTRUCTOR_ITERATIONS rounds
// while a destructor stores a value again.
constexpr int kEndRound = PTHREAD_DESTRUCTOR_ITERATIONS > 1 ? PTHREAD_DESTRUCTOR_ITERATIONS - 1 : 1;

// The key whose destructor ends a thread's object (never deleted); false in `made`
// when no key could be made: the object is then ended at once.
struct EndKey {
    pthread_key_t key{};
    bool made = false;
};

const EndKey& ThreadEndKey(void (*destructor)(void*))
{
    static const EndKey endKey = [destructor] {
        EndKey k;
        k.made = pthread_key_create(&k.key, destructor) == 0;
        return k;
    }();
    return endKey;
}

SIZE_T UsableStackSize(SIZE_T requested)
{
    const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    SIZE_T size = requested < static_cast<SIZE_T>(PTHREAD_STACK_MIN) ? static_cast<SIZE_T>(PTHREAD_STACK_MIN) : requested;
    return (size + page - 1) / page * page;
}

// The thread behind a handle (or the pseudo handle) with one reference, released by
// the holder; when there is none, error 6 (also for the pseudo handle of a thread the
// emulation did not create).
class ThreadRef : public ObjectRef<WThread> {
public:
    explicit ThreadRef(HANDLE handle) : ObjectRef(referenceWThread(handle))
    {
        if (!get())
            SetLastError(ERROR_INVALID_HANDLE);
    }
};

}  // namespace

// Runs when the thread's run() is left, by return or by cancellation unwinding: the
// thread forgets its object and hands it to the end key, whose destructor marks it
// ended once the thread's other per-thread data (C++ thread_local objects and the
// thread-specific values of the earlier destructor rounds) has been destroyed. A
// waiter thus never returns while such a destructor still runs.
class RunEpilogue {
public:
    explicit RunEpilogue(WThread* thread) : m_pThread(thread) {}
    ~RunEpilogue()
    {
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        gp_tsdpWThread = nullptr;
        const EndKey& end = ThreadEndKey(&WThread::endOfThread);
        if (!end.made || pthread_setspecific(end.key, m_pThread) != 0)
            m_pThread->finishPosixThread();
    }
    RunEpilogue(const RunEpilogue&) = delete;
    RunEpilogue& operator=(const RunEpilogue&) = delete;

private:
    WThread* m_pThread;
};

WThread::WThread(SIZE_T stackSize, LPTHREAD_START_ROUTINE function, LPVOID argument, DWORD flags, LCID locale,
                 WToken* token, const wchar_t* name)
    : WObject(1, 0, name),
      m_nStackSize(stackSize),
      m_pfnFunction(function),
      m_pArgument(argument),
      m_dwFlags(flags),
      m_lcid(locale),
      m_pToken(token),
      m_pMsgQueue(new MsgQueue())
{
    if (m_pToken)
        m_pToken->addRef();
    pthread_cond_init(&m_startCond, nullptr);
    pthread_mutex_init(&m_startMutex, nullptr);
    pthread_cond_init(&m_resumeCond, nullptr);
    pthread_mutex_init(&m_resumeMutex, nullptr);
    pthread_mutex_init(&m_exitMutex, nullptr);
    m_dwThreadId = AssignThreadId(this);
}

WThread::~WThread()
{
    {
        ThreadIdMap& map = IdMap();
        std::lock_guard<std::mutex> lock(map.lock);
        map.threads.erase(m_dwThreadId);
    }
    if (m_pToken)
        m_pToken->release();
    pthread_cond_destroy(&m_startCond);
    pthread_mutex_destroy(&m_startMutex);
    pthread_cond_destroy(&m_resumeCond);
    pthread_mutex_destroy(&m_resumeMutex);
    pthread_mutex_destroy(&m_exitMutex);
    delete m_pMsgQueue;
}

bool WThread::start()
{
    CancelGuard noCancel;
    ThreadEndKey(&WThread::endOfThread);  // made before any thread can need it
    addRef();  // the creator's own, until the handshake is over
    WObjectRef creatorReference(this);
    addRef();  // the running thread's reference, dropped by the thread at its end
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nothing joins these threads: detached, an ended thread leaves nothing behind.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (m_nStackSize != 0)
        pthread_attr_setstacksize(&attr, UsableStackSize(m_nStackSize));
    bool started;
    {
        // terminate() reads m_thread under the exit mutex, so it is never seen
        // before pthread_create has written it.
        PThreadMutexGuard exitLock(m_exitMutex);
        started = pthread_create(&m_thread, &attr, &WThread::run, this) == 0;
        m_bPosixAlive = started;
    }
    pthread_attr_destroy(&attr);
    if (!started) {
        release();  // never the last: the caller holds the handle's reference
        return false;
    }
    // Return only once the thread has recorded itself and holds its resume mutex, so
    // that an immediate ResumeThread cannot be lost.
    PThreadMutexGuard startLock(m_startMutex);
    while (!m_bStartReported)
        pthread_cond_wait(&m_startCond, &m_startMutex);
    return true;
}

void* WThread::run(void* object)
{
    WThread* self = static_cast<WThread*>(object);
    // The start-up below is the emulation's own; cancellation waits until the
    // thread function runs (or the suspended wait below).
    int callerState = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &callerState);
    gp_tsdpWThread = self;
    RunEpilogue epilogue(self);
    {
        PThreadMutexGuard resumeLock(self->m_resumeMutex);
        {
            PThreadMutexGuard startLock(self->m_startMutex);
            self->m_bStartReported = true;
            pthread_cond_signal(&self->m_startCond);
        }
        if (self->m_dwFlags & CREATE_SUSPENDED) {
            self->m_nSuspended = 1;
            // A suspended thread can be terminated: cancellation is allowed in this
            // wait, which re-takes the resume mutex that resumeLock then releases.
            pthread_setcancelstate(callerState, nullptr);
            while (!self->m_bResumeRequested)
                pthread_cond_wait(&self->m_resumeCond, &self->m_resumeMutex);
            pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
            self->m_nSuspended = 0;
        }
    }
    pthread_setcancelstate(callerState, nullptr);
    const DWORD result = self->m_pfnFunction(self->m_pArgument);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    self->m_dwOwnExitCode = result;
    return nullptr;
}

void WThread::endOfThread(void* value)
{
    auto* self = static_cast<WThread*>(value);
    if (++self->m_nEndRounds < kEndRound && pthread_setspecific(ThreadEndKey(&endOfThread).key, self) == 0)
        return;  // again in the next round, after the values other destructors stored
    self->finishPosixThread();
}

void WThread::finishPosixThread()
{
    bool ended;
    {
        PThreadMutexGuard lock(m_exitMutex);
        ended = m_bEnded;  // by TerminateThread, whose code stays
    }
    if (!ended)
        exitThread(m_dwOwnExitCode);
    {
        PThreadMutexGuard lock(m_exitMutex);
        m_bPosixAlive = false;
    }
    release();  // the running thread's reference: the very last use of the object
}

DWORD WThread::resume()
{
    CancelGuard noCancel;
    PThreadMutexGuard lock(m_resumeMutex);
    const bool waiting = m_nSuspended && !m_bResumeRequested;
    if (waiting) {
        m_bResumeRequested = true;
        pthread_cond_signal(&m_resumeCond);
    }
    return waiting ? 1 : 0;
}

void WThread::exitThread(DWORD code)
{
    CancelGuard noCancel;
    bool first;
    {
        PThreadMutexGuard lock(m_exitMutex);
        m_dwExitCode = code;
        first = !m_bEnded;
        m_bEnded = true;
    }
    if (first)
        setSignaled(1);
}

BOOL WThread::terminate(DWORD code)
{
    CancelGuard noCancel;
    bool running;
    {
        PThreadMutexGuard lock(m_exitMutex);
        running = !m_bEnded;
        // Only a thread that still runs is cancelled: the POSIX thread of an ended
        // object may be gone, and its id reused.
        if (running && m_bPosixAlive)
            pthread_cancel(m_thread);
    }
    exitThread(code);
    return running ? 1 : 0;
}

void WThread::exitCurrentThread(DWORD code)
{
    if (WThread* self = current())
        self->m_dwOwnExitCode = code;  // the object is marked ended at the thread's very end
    pthread_exit(nullptr);
}

DWORD WThread::getExitCode() const
{
    PThreadMutexGuard lock(m_exitMutex);
    return m_dwExitCode;
}

bool WThread::setSchedPriority(int priority)
{
    CancelGuard noCancel;
    PThreadMutexGuard lock(m_exitMutex);
    if (!m_bPosixAlive)
        return false;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(m_thread, &policy, &param) == 0) {
        param.sched_priority = priority;
        pthread_setschedparam(m_thread, policy, &param);
    }
    return true;
}

bool WThread::posixThreadRunning() const
{
    PThreadMutexGuard lock(m_exitMutex);
    return m_bPosixAlive;
}

bool WThread::getSchedPriority(int* priority)
{
    CancelGuard noCancel;
    PThreadMutexGuard lock(m_exitMutex);
    if (!m_bPosixAlive)
        return false;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(m_thread, &policy, &param) != 0)
        return false;
    *priority = param.sched_priority;
    return true;
}

WThread* WThread::current()
{
    return gp_tsdpWThread;
}

WThread* WThread::referenceById(DWORD threadId)
{
    ThreadIdMap& map = IdMap();
    std::lock_guard<std::mutex> lock(map.lock);
    auto it = map.threads.find(threadId);
    if (it == map.threads.end() || !it->second->tryAddRef())
        return nullptr;
    return it->second;
}

WThread* referenceWThread(HANDLE thread)
{
    if (thread == kCurrentThreadPseudoHandle) {
        WThread* self = WThread::current();
        if (self)
            self->addRef();
        return self;
    }
    return static_cast<WThread*>(referenceHandleObjectOfKind(thread, &WObject::isThread));
}

bool IsPosixThreadRunning(HANDLE thread)
{
    CancelGuard noCancel;
    ObjectRef<WThread> object(referenceWThread(thread));
    return object && object->posixThreadRunning();
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE function, LPVOID argument,
                    DWORD flags, LPDWORD threadId, LPCWSTR name)
{
    if (!function) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CancelGuard noCancel;
    if (!EnsureHandleTable())
        return nullptr;
    WThread* creator = WThread::current();
    const LCID locale = creator ? creator->getLocale() : GetUserDefaultLCID();
    WToken* token = creator ? creator->getToken() : getProcessWToken();
    WThread* thread = new WThread(stackSize, function, argument, flags, locale, token, name);
    if (threadId)
        *threadId = thread->getId();
    HANDLE handle = allocateObjectHandle(thread);
    if (!handle) {
        delete thread;
        return nullptr;
    }
    if (!thread->start()) {
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return handle;
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*function)(void*), void* argument,
                         unsigned flags, unsigned* threadId, LPCWSTR name)
{
    static_assert(sizeof(unsigned) == sizeof(DWORD));
    return reinterpret_cast<uintptr_t>(CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize,
                                                    function, argument, flags, threadId, name));
}

void ExitThread(DWORD exitCode)
{
    WThread::exitCurrentThread(exitCode);
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode)
{
    CancelGuard noCancel;
    ThreadRef object(thread);
    return object ? object->terminate(exitCode) : 0;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    CancelGuard noCancel;
    ThreadRef object(thread);
    if (!object)
        return 0;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *exitCode = object->getExitCode();
    return 1;
}

HANDLE GetCurrentThread_win()
{
    return kCurrentThreadPseudoHandle;
}

DWORD GetCurrentThreadId()
{
    WThread* self = WThread::current();
    return self ? self->getId() : 0;
}

DWORD GetThreadId(HANDLE thread)
{
    CancelGuard noCancel;
    ThreadRef object(thread);
    return object ? object->getId() : 0;
}

HANDLE OpenThread(DWORD, BOOL, DWORD threadId)
{
    CancelGuard noCancel;
    HandleTable* table = EnsureHandleTable();
    if (!table) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LockableGuard lock(*table);
    WThread* thread = WThread::referenceById(threadId);
    if (!thread) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The reference just taken becomes the handle's.
    HANDLE handle = table->allocateHandle(thread, 1);
    if (!handle)
        thread->release();
    return handle;
}

DWORD ResumeThread(HANDLE thread)
{
    CancelGuard noCancel;
    ThreadRef object(thread);
    return object ? object->resume() : 0xFFFFFFFFu;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    CancelGuard noCancel;
    ThreadRef object(thread);
    if (!object)
        return 0;
    if (priority < 15 || priority > 47) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    object->setSchedPriority(priority);
    return 1;
}

int GetThreadPriority(HANDLE thread)
{
    CancelGuard noCancel;
    ObjectRef<WThread> object(referenceWThread(thread));
    int priority = 0;
    if (!object || !object->getSchedPriority(&priority))
        return 0x7FFFFFFF;
    return priority;
}

LCID GetThreadLocale()
{
    WThread* self = WThread::current();
    return self ? self->getLocale() : GetUserDefaultLCID();
}

BOOL SetThreadLocale(LCID locale)
{
    if (WThread* self = WThread::current())
        self->setLocale(locale);
    return 1;
}

const wchar_t* _GetCurrentThreadName()
{
    WThread* self = WThread::current();
    return self ? self->getName() : nullptr;
}

BOOL OpenThreadToken(HANDLE thread, DWORD, BOOL, HANDLE* token)
{
    CancelGuard noCancel;
    WObjectRef object(referenceWThread(thread));
    if (!object || !token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *token = nullptr;
    return 0;
}

HANDLE allocateNewTokenHandle(WToken*)
{
    return nullptr;
}
