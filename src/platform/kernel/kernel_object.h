// WObject: the base of every kernel-style object behind a HANDLE (events, mutexes,
// threads, tokens, files...). It carries the reference count, the waiter list, the
// signalled state and the optional name that the waits work on.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/system/win_types.h"

template <typename T>
class LinkedValueList;

// A waiter registered in an object's waiter list; woken when the object becomes
// signalled. WaitGroup is the one implementation.
class SignaledCallback {
public:
    virtual ~SignaledCallback() = default;
    virtual void wakeUp() = 0;
};

class WObject {
public:
    // The count starts at 0: the first holder (a handle, a running thread) adds it.
    WObject(int manualReset, int signaled, const wchar_t* name);
    virtual ~WObject();
    WObject(const WObject&) = delete;
    WObject& operator=(const WObject&) = delete;

    virtual int isFile() const { return 0; }
    virtual int isThread() const { return 0; }
    virtual int isEvent() const { return 0; }
    virtual int isMutex() const { return 0; }
    virtual int isToken() const { return 0; }
    virtual int isFindFile() const { return 0; }
    virtual int isWindow() const { return 0; }
    virtual int isPipe() const { return 0; }
    virtual int isStdDevice() const { return 0; }
    virtual int isFifo() const { return 0; }
    // Drops the reference of a handle that was just freed; deletes the object on the
    // last one. Returns 1.
    virtual BOOL CloseHandle();

    void addRef() { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Adds a reference unless the count already reached 0 (the object is being
    // deleted); for look-ups that can race with the last release.
    bool tryAddRef();
    // Drops one reference; the caller that takes the count to 0 deletes the object.
    void release();
    int32_t refCount() const { return m_nRefCount.load(std::memory_order_relaxed); }
    // How many kernel objects exist in the process (a diagnostic for leak checks).
    static int32_t liveObjects() { return s_nLiveObjects.load(std::memory_order_relaxed); }

    // Both take the wait lock; setting 1 wakes every waiter in list order.
    void setSignaled(int signaled);
    int isSignaled() const;
    int isManualReset() const { return m_bManualReset; }
    const wchar_t* getName() const { return m_pszName; }

    // Waiter list, used by WaitGroup with the wait lock held. The index stays valid
    // until that entry is removed.
    int addWaiter(SignaledCallback* waiter);
    void removeWaiter(int index);
    // How many waits are registered on the object (a diagnostic).
    int waiterCount() const;

protected:
    // Under the wait lock: stores the flag without waking anyone (consuming waits).
    void setSignaledLocked(int signaled) { m_bSignaled = signaled; }
    int signaledLocked() const { return m_bSignaled; }
    friend class WaitGroup;

private:
    static inline std::atomic<int32_t> s_nLiveObjects{0};

    std::atomic<int32_t> m_nRefCount{0};
    LinkedValueList<SignaledCallback*>* m_pWaiters;
    int m_bSignaled;
    int m_bManualReset;
    wchar_t* m_pszName;
};

// Holds one reference on an object for a scope (looked up with
// HandleTable::referenceWObject or given one already taken); T is the object's own
// type where the caller knows it.
template <typename T>
class ObjectRef {
public:
    explicit ObjectRef(T* object) : m_pObject(object) {}
    ~ObjectRef()
    {
        if (m_pObject)
            m_pObject->release();
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    T* get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

private:
    T* m_pObject;
};

using WObjectRef = ObjectRef<WObject>;
