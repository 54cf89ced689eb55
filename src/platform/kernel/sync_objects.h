// Events and mutexes of the emulated Win32 layer.
#pragma once

#include "platform/kernel/kernel_object.h"
#include "platform/system/win_types.h"

typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// An event; signalled means set. Auto-reset events are cleared by the wait they
// satisfy.
class WEvent : public WObject {
public:
    WEvent(int manualReset, int initialState, const wchar_t* name) : WObject(manualReset, initialState, name) {}
    int isEvent() const override { return 1; }
};

// A mutex owned by one thread (by id; every thread the emulation did not create has
// id 0 and counts as one owner). Signalled means not owned. Ownership is changed
// only under the wait lock.
class WMutex : public WObject {
public:
    // With an owner the mutex starts owned by it with count 1.
    WMutex(bool owned, DWORD owner, const wchar_t* name);
    int isMutex() const override { return 1; }

    bool canLockMutex(DWORD threadId) const;
    BOOL lockMutex(DWORD threadId);
    // Error 288 and 0 when the thread is not the owner (also when the mutex is free).
    BOOL releaseMutex(DWORD threadId);

private:
    int32_t m_nCount = 0;
    DWORD m_dwOwner = 0;
};

// Named creation: an existing object of the same kind gets a new handle and error
// 183 (its state untouched); another kind gives error 6 and null.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name);
// The name is converted from UTF-8; a name longer than 199 characters is refused
// with error 206.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
