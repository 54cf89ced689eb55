// CSettings: a settings tree (its root node) mirrored into the registry below a
// prefix. With HKEY_LOCAL_MACHINE as the root a worker thread "Settings" watches the
// registry and reloads the tree when another writer changes it.
#pragma once

#include "base/ftime.h"
#include "base/settings/setting.h"

class CSettings : public CSetting {
public:
    // prefix null: "Software\Kestrelmoorworks\V5".
    CSettings(HKEY rootKey, CRegCallback* callback, const wchar_t* prefix);
    // Stops the worker (every wait it makes ends with the stop event) and frees the tree.
    ~CSettings();

    // The last local change becomes now; a registry change notified within 0.5 s of
    // it is taken for this process's own and does not reload the tree.
    void SetModified();
    FTIME GetLastLoaded();
    // Whether the change watcher runs (HKEY_LOCAL_MACHINE only).
    bool IsWatching() const { return m_hThread != nullptr; }

private:
    static DWORD WorkerThreadEntry(LPVOID self);
    DWORD WorkerThread();
    // Reloads the tree unless this process changed it within the last 0.5 s.
    void ReloadAfterChange();
    // Opens the root node's key again every second until it opens (true) or the stop
    // event is set (false).
    bool ReopenRootKey(HKEY* key);

    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent = nullptr;
    FTIME m_ftLastChange;
    FTIME m_ftLastLoad;
    // Guards the two times; taken inside the tree lock, never around it.
    CMutex m_mutex;
    CMutex* m_pTreeLock;
};
