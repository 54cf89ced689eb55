/*
 * Runs the root of the settings tree and, for HKEY_LOCAL_MACHINE, a worker that waits on registry
 * change notifications and reloads the tree. Two locks are shared: the tree lock around loads and
 * saves, and m_mutex for the last-load and last-change times, taken alone or inside the tree lock.
 * The destructor sets the stop event, which every wait of the worker includes, before joining.
 */
#include "base/settings/settings.h"

#include "base/settings/setting_registry.h"
#include "base/worker_join.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/kernel/sync_objects.h"
#include "platform/kernel/thread_start.h"
#include "platform/kernel/wait_group.h"

namespace {

constexpr DWORD kNotifyNamesAndValues = 1 | 4;
// Changes of this process within this span (100-ns units) are not reloaded.
constexpr ULONGLONG kOwnChangeSpan = 5000000;
constexpr DWORD kReopenIntervalMs = 1000;

}  // namespace

CSettings::CSettings(HKEY rootKey, CRegCallback* callback, const wchar_t* prefix)
    : CSetting(this, new CMutex(), rootKey, callback, prefix), m_ftLastLoad(Now())
{
    // The tree lock is the CMutex created above for the base; the destructor deletes it after the
    // children are gone.
    m_pTreeLock = TreeLock();
    m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Without a stop event the worker is not started, since it could never be told to end.
    if (setting_registry::IsLocalMachine(rootKey) && m_hStopEvent)
        m_hThread = StartThread(WorkerThreadEntry, this, "Settings");
}

CSettings::~CSettings()
{
    if (m_hThread) {
        // The stop is set before the join; otherwise the worker's wait would never end.
        SetEvent(m_hStopEvent);
        JoinWorkerThread(m_hThread);
    }
    if (m_hStopEvent)
        CloseHandle(m_hStopEvent);
    DeleteChildren();
    delete m_pTreeLock;
}

void CSettings::SetModified()
{
    CMxLock lock(&m_mutex);
    m_ftLastChange = Now();
}

FTIME CSettings::GetLastLoaded()
{
    CMxLock lock(&m_mutex);
    return m_ftLastLoad;
}

DWORD CSettings::WorkerThreadEntry(LPVOID self)
{
    return static_cast<CSettings*>(self)->WorkerThread();
}

void CSettings::ReloadAfterChange()
{
    {
        CMxLock lock(&m_mutex);
        // Example: a change notified 0.3 s after SetModified is 3000000 units, within the span,
        // and is taken as this process's own.
        if (static_cast<ULONGLONG>(Now() - m_ftLastChange) <= kOwnChangeSpan)
            return;
    }
    // The tree lock is taken before m_mutex, the same order Load and Save rely on.
    CMxLock treeLock(m_pTreeLock);
    {
        CMxLock lock(&m_mutex);
        m_ftLastLoad = Now();
    }
    InternalLoad();
}

bool CSettings::ReopenRootKey(HKEY* key)
{
    for (;;) {
        *key = OpenKey(setting_registry::kReadAccess);
        if (*key)
            return true;
        if (WaitForSingleObject(m_hStopEvent, kReopenIntervalMs) != WAIT_TIMEOUT)
            return false;
    }
}

DWORD CSettings::WorkerThread()
{
    // Without notification support the worker ends at once with 120, the not-implemented status,
    // and the tree is never reloaded.
    if (!setting_registry::CanNotify(Callback()))
        return 120;
    HANDLE changeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!changeEvent)
        return GetLastError();
    HKEY key = OpenKey(setting_registry::kReadAccess);
    DWORD exitCode = 0;
    if (!key) {
        // The tree's key does not exist yet: load once it appears.
        if (!ReopenRootKey(&key)) {
            CloseHandle(changeEvent);
            return 0;
        }
        // The key appeared while waiting, so the first turn of the loop reloads.
        SetEvent(changeEvent);
    }
    LSTATUS armed = setting_registry::Notify(Callback(), key, TRUE, kNotifyNamesAndValues, changeEvent, TRUE);
    for (;;) {
        // The watched key was removed: wait for it to come back.
        if (armed == ERROR_KEY_DELETED) {
            CloseRegKey(key);
            key = nullptr;
            if (!ReopenRootKey(&key))
                break;
            // The key is back: reload at the next turn.
            SetEvent(changeEvent);
        }
        const HANDLE handles[2] = {changeEvent, m_hStopEvent};
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1)
            break;
        // Neither event was signalled, so the wait failed and its error becomes the exit code.
        if (woken != WAIT_OBJECT_0) {
            exitCode = GetLastError();
            break;
        }
        ReloadAfterChange();
        // Arms the notification again for the next change; its status is checked at the top of the
        // loop.
        armed = setting_registry::Notify(Callback(), key, TRUE, kNotifyNamesAndValues, changeEvent, TRUE);
    }
    CloseHandle(changeEvent);
    CloseRegKey(key);
    return exitCode;
}
