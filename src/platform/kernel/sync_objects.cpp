#include "platform/kernel/sync_objects.h"

#include "platform/kernel/cancel_guard.h"
#include "platform/text/code_page.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"
#include "platform/kernel/wait_group.h"
#include "platform/kernel/wthread.h"

namespace {

constexpr int kAnsiNameChars = 200;  // with the terminator

enum class Kind { Event, Mutex };

bool IsKind(const WObject* object, Kind kind)
{
    return kind == Kind::Event ? object->isEvent() != 0 : object->isMutex() != 0;
}

// Under the table lock: a new handle to the object of that name. *found tells
// whether a name was taken (then the result is final: a handle or null with error 6).
HANDLE OpenExisting(HandleTable& table, const wchar_t* name, Kind kind, bool* found)
{
    WObject* existing = table.getWObjectByName(name);
    *found = existing != nullptr;
    if (!existing)
        return nullptr;
    if (!IsKind(existing, kind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return allocateObjectHandle(existing);
}

HANDLE AllocateOrDelete(WObject* object)
{
    HANDLE handle = allocateObjectHandle(object);
    if (!handle)
        delete object;
    return handle;
}

// A handle to the object of that name when one exists (error 183 then, or null with 6
// when it is of the other kind), else to the object make() returns. The look-up and
// the new object's handle are under one table lock, so a name is never made twice.
template <typename MakeObject>
HANDLE CreateOrOpenNamed(const wchar_t* name, Kind kind, MakeObject make)
{
    CancelGuard noCancel;
    HandleTable* table = EnsureHandleTable();
    if (!table)
        return nullptr;
    LockableGuard lock(*table);
    if (name) {
        bool found = false;
        HANDLE handle = OpenExisting(*table, name, kind, &found);
        if (found) {
            if (handle)
                SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
    }
    return AllocateOrDelete(make());
}

HANDLE OpenNamed(const wchar_t* name, Kind kind)
{
    CancelGuard noCancel;
    HandleTable* table = EnsureHandleTable();
    if (!table) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    LockableGuard lock(*table);
    bool found = false;
    HANDLE handle = name ? OpenExisting(*table, name, kind, &found) : nullptr;
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return handle;
}

// The referenced object when it is of the kind, else error 6 and null.
WObject* ReferenceKind(HANDLE handle, Kind kind)
{
    return referenceHandleObjectOfKind(handle, kind == Kind::Event ? &WObject::isEvent : &WObject::isMutex);
}

BOOL SetEventState(HANDLE handle, int state)
{
    CancelGuard noCancel;
    WObjectRef event(ReferenceKind(handle, Kind::Event));
    if (!event)
        return 0;
    event->setSignaled(state);
    return 1;
}

}  // namespace

WMutex::WMutex(bool owned, DWORD owner, const wchar_t* name) : WObject(1, owned ? 0 : 1, name)
{
    if (owned) {
        m_nCount = 1;
        m_dwOwner = owner;
    }
}

bool WMutex::canLockMutex(DWORD threadId) const
{
    WaitLockHolder lock;
    return signaledLocked() || m_dwOwner == threadId;
}

BOOL WMutex::lockMutex(DWORD threadId)
{
    WaitLockHolder lock;
    if (signaledLocked()) {
        setSignaledLocked(0);
        m_dwOwner = threadId;
        m_nCount = 1;
        return 1;
    }
    if (m_dwOwner != threadId)
        return 0;
    ++m_nCount;
    return 1;
}

BOOL WMutex::releaseMutex(DWORD threadId)
{
    WaitLockHolder lock;
    if (signaledLocked() || m_dwOwner != threadId) {
        SetLastError(ERROR_NOT_OWNER);
        return 0;
    }
    if (--m_nCount == 0) {
        m_dwOwner = 0;
        setSignaled(1);
    }
    return 1;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return CreateOrOpenNamed(name, Kind::Event, [&] { return new WEvent(manualReset, initialState, name); });
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (!name)
        return CreateEventW(security, manualReset, initialState, nullptr);
    // A name that does not fit the buffer is refused: cutting it would name another
    // object.
    wchar_t wideName[kAnsiNameChars];
    const int needed = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (needed > kAnsiNameChars) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (needed <= 0 || MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, kAnsiNameChars) != needed)
        return nullptr;  // not UTF-8: the conversion's error stands
    return CreateEventW(security, manualReset, initialState, wideName);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    return OpenNamed(name, Kind::Event);
}

BOOL SetEvent(HANDLE event)
{
    return SetEventState(event, 1);
}

BOOL ResetEvent(HANDLE event)
{
    return SetEventState(event, 0);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    return CreateOrOpenNamed(name, Kind::Mutex,
                             [&] { return new WMutex(initialOwner != 0, GetCurrentThreadId(), name); });
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    return OpenNamed(name, Kind::Mutex);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    CancelGuard noCancel;
    WObjectRef object(ReferenceKind(mutex, Kind::Mutex));
    if (!object)
        return 0;
    return static_cast<WMutex*>(object.get())->releaseMutex(GetCurrentThreadId());
}
