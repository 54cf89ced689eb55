// The process-wide handle table: maps HANDLE values 1..65536 to kernel objects and
// finds named objects by name.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/kernel/kernel_object.h"
#include "platform/locks/pthread_mutex.h"
#include "platform/system/win_types.h"

// Lock order: the table lock (recursive) may be held while the wait lock is taken,
// never the reverse. Creators of named objects hold it across look-up by name and
// allocation so that the pair is atomic.
class HandleTable : public CPMutex {
public:
    static constexpr int kSlotCount = 65536;

    HandleTable();
    ~HandleTable() override;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Takes the free slot used longest ago and stores the object; with registerName
    // set, a named object's name now finds it. 0 when the table is full. The
    // reference count is the caller's business.
    HANDLE allocateHandle(WObject* object, int registerName);
    // Frees the slot and unregisters the object's name (only when the name still
    // finds this object); returns the object, or null for an invalid handle.
    WObject* freeHandle(HANDLE handle);
    // The object behind the handle, or null. The pointer is only safe while the
    // caller holds the table lock or a reference; prefer referenceWObject.
    WObject* getWObject(HANDLE handle);
    // The object behind the handle with one reference added under the table lock, so
    // a concurrent CloseHandle cannot delete it; null for an invalid handle.
    WObject* referenceWObject(HANDLE handle);
    WObject* getWObjectByName(const wchar_t* name);

private:
    struct Slot {
        int32_t next;
        WObject* object;
    };
    // Slot index of an in-use handle, or -1.
    int slotOf(HANDLE handle) const;

    Slot* m_items;
    int32_t m_nFirstFree;
    int32_t m_nLastFree;
    // Case-sensitive names of objects that have a handle.
    std::unordered_map<std::wstring, WObject*> m_names;
};

// Created by the emulation's start-up (or the first creator); null once shut down.
// Atomic: any thread reads it while start-up and shut-down write it.
extern std::atomic<HandleTable*> gp_handleTable;

// allocateHandle(object, 1) plus the handle's reference; null without a table.
HANDLE allocateObjectHandle(WObject* object);
// The object behind the handle with one reference added; null for an invalid handle
// (and once the table is gone). Release it with WObject::release or a WObjectRef.
WObject* referenceHandleObject(HANDLE handle);
// The same when isKind (&WObject::isFile, ...) says the object is of the wanted kind;
// otherwise, and for an invalid handle, null with error 6.
WObject* referenceHandleObjectOfKind(HANDLE handle, int (WObject::*isKind)() const);
// Frees the handle and drops its reference; error 6 and 0 for an invalid handle.
BOOL CloseHandle(HANDLE handle);
// Moves the object to a new handle value (name registered again); the old value is
// then invalid. -1 (last error untouched) for an invalid handle.
int CloneHandle(HANDLE handle);

// Creates the handle table once, when start-up has not made it yet; returns it. Null
// once the emulation has been shut down (the table is not made again): the creators
// then fail with a null handle.
HandleTable* EnsureHandleTable();
// Shut-down: later calls find no table and fail cleanly. The table itself is never
// freed: a thread that read the pointer just before (a registry writer that did not
// stop in time, an application thread) may still be inside a call on it.
void RetireHandleTable();
