// The registry writer: the thread "RegistryDumperThread" that rewrites the registry
// file after every burst of changes (200 ms without a further change) and once more,
// when a change is still pending, when the registry is closed.
//
// A write goes to the main path followed by ".tmp" (mode 0600), is flushed to disk and
// checked at every step, and only then the main file becomes the backup and the new
// file the main file. A failed write leaves both files as they were.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/locks/lockable.h"
#include "platform/system/win_types.h"

class RegKey;

class RegDumper {
public:
    static constexpr DWORD kQuietMilliseconds = 200;
    // Bound on the wait for the thread at stop; a write stuck longer than this (a hung
    // file system) is left running rather than hanging the browser's shut-down.
    static constexpr DWORD kStopWaitMilliseconds = 20000;

    // lock: the registry lock, held while the text is built.
    RegDumper(const wchar_t* mainPath, const wchar_t* backupPath, const ILockable* lock, RegKey* root);
    ~RegDumper();
    RegDumper(const RegDumper&) = delete;
    RegDumper& operator=(const RegDumper&) = delete;

    // Marks a change and wakes the thread; any thread, with or without the registry lock.
    void registryChanged();
    // Creates the change event and the thread; false (logged) when either cannot be
    // made: the registry then runs in memory only.
    bool start();
    // Stops the thread after a last write of a pending change: 1 when a thread was
    // stopped, 0 when none ran.
    int stop();
    // Writes the file now (normally on the writer thread); true when written.
    bool dump();

    // A file that exists but could not be loaded: it is renamed to a new name of its
    // own before the first write, so that the write neither replaces it nor rotates it
    // into the backup slot. A write is refused while that cannot be done.
    void setAsideBeforeWrite(const wchar_t* path);

    // The largest file the loader reads back (StrLoad's limit); a text above it is not
    // written, so the files on disk stay loadable. Tests lower it.
    void setMaxFileBytes(size_t bytes) { m_nMaxFileBytes = bytes; }

    const std::wstring& tempPath() const { return m_tempPath; }
    int writeCount() const { return m_nWrites.load(); }
    bool lastWriteFailed() const { return m_bLastWriteFailed.load(); }
    // Whether the thread is running (so that the memory may not be freed).
    bool running() const { return m_hThread != nullptr; }

private:
    static DWORD threadMain(void* self);
    DWORD run();
    bool setAsidePending();
    bool writeFile(const std::string& utf8);

    std::wstring m_mainPath;
    std::wstring m_backupPath;
    std::wstring m_tempPath;
    RegKey* m_pRoot;
    std::wstring m_szOut;  // the file's text, rebuilt for every write
    size_t m_nMaxFileBytes;
    const ILockable* m_pLock;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bDirty{false};
    std::atomic<bool> m_bLastWriteFailed{false};
    std::atomic<int> m_nWrites{0};
    std::vector<std::wstring> m_setAside;  // touched only by the writing thread
    HANDLE m_hThread = nullptr;
    std::atomic<HANDLE> m_hChangedEvent{nullptr};  // read by changing threads
};
