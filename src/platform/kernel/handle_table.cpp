/*
 * Maps HANDLE values to kernel objects through 65536 slots whose free ones form a queue, and keeps
 * a name map for named objects. Each entry point disables cancellation and takes the recursive
 * table lock, so allocateObjectHandle and CloneHandle can hold it across several table calls.
 * Reference counts sit above the table: allocateObjectHandle adds the handle's reference, and
 * CloseHandle frees the slot before dropping it outside the lock.
 */
#include "platform/kernel/handle_table.h"

#include <cstdlib>
#include <mutex>

#include "platform/kernel/cancel_guard.h"
#include "platform/errors/km_assert.h"
#include "platform/errors/last_error.h"
#include "platform/errors/win_error_codes.h"

std::atomic<HandleTable*> gp_handleTable{nullptr};

namespace {
// The table after shut-down, kept reachable for the life of the process.
HandleTable* g_retiredTable = nullptr;
}  // namespace

// Chains the slots into the free queue in index order, so the first handles handed out are 1, 2,
// 3.
HandleTable::HandleTable()
    : m_items(static_cast<Slot*>(malloc(sizeof(Slot) * kSlotCount))), m_nFirstFree(0), m_nLastFree(kSlotCount - 1)
{
    KM_ASSERT(m_items != NULL);
    for (int i = 0; i < kSlotCount; ++i)
        m_items[i] = Slot{i + 1 < kSlotCount ? i + 1 : -1, nullptr};
}

HandleTable::~HandleTable()
{
    free(m_items);
}

// Handle values are slot index plus one, so null is never valid: 1 gives slot 0 and 65536 gives
// slot 65535, while 0, 65537 or a free slot give -1.
int HandleTable::slotOf(HANDLE handle) const
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < 1 || value > static_cast<uintptr_t>(kSlotCount))
        return -1;
    const int index = static_cast<int>(value - 1);
    return m_items[index].object ? index : -1;
}

HANDLE HandleTable::allocateHandle(WObject* object, int registerName)
{
    if (!object)
        return nullptr;
    CancelGuard noCancel;
    LockableGuard lock(*this);
    if (m_nFirstFree == -1)
        return nullptr;
    // Takes the head of the queue; freed slots join at the tail, so a closed value returns only
    // after every other free slot is used.
    const int index = m_nFirstFree;
    Slot& slot = m_items[index];
    m_nFirstFree = slot.next;
    if (m_nFirstFree == -1)
        m_nLastFree = -1;
    slot.next = -1;
    slot.object = object;
    // operator[] overwrites, so a later object with the same name takes over the look-up.
    if (registerName && object->getName())
        m_names[object->getName()] = object;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(index) + 1);
}

WObject* HandleTable::freeHandle(HANDLE handle)
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    const int index = slotOf(handle);
    if (index < 0)
        return nullptr;
    Slot& slot = m_items[index];
    WObject* object = slot.object;
    slot.object = nullptr;
    slot.next = -1;
    // With an empty queue m_nLastFree is -1, so the freed slot becomes both head and tail.
    if (m_nFirstFree == -1)
        m_nFirstFree = index;
    else
        m_items[m_nLastFree].next = index;
    m_nLastFree = index;
    if (object->getName()) {
        // Another object may have taken the name since; its entry stays.
        auto it = m_names.find(object->getName());
        if (it != m_names.end() && it->second == object)
            m_names.erase(it);
    }
    return object;
}

WObject* HandleTable::getWObject(HANDLE handle)
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    const int index = slotOf(handle);
    return index < 0 ? nullptr : m_items[index].object;
}

WObject* HandleTable::referenceWObject(HANDLE handle)
{
    CancelGuard noCancel;
    LockableGuard lock(*this);
    const int index = slotOf(handle);
    if (index < 0)
        return nullptr;
    WObject* object = m_items[index].object;
    // The slot still holds the handle's reference and freeHandle needs this lock, so the count is
    // at least one here.
    object->addRef();
    return object;
}

WObject* HandleTable::getWObjectByName(const wchar_t* name)
{
    if (!name)
        return nullptr;
    CancelGuard noCancel;
    LockableGuard lock(*this);
    auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second;
}

HANDLE allocateObjectHandle(WObject* object)
{
    // The reference is added under the table lock, before any other thread can
    // close the new handle.
    CancelGuard noCancel;
    HandleTable* table = gp_handleTable;
    if (!table)
        return nullptr;
    LockableGuard lock(*table);
    HANDLE handle = table->allocateHandle(object, 1);
    if (handle)
        object->addRef();
    return handle;
}

WObject* referenceHandleObject(HANDLE handle)
{
    HandleTable* table = gp_handleTable;
    return table ? table->referenceWObject(handle) : nullptr;
}

WObject* referenceHandleObjectOfKind(HANDLE handle, int (WObject::*isKind)() const)
{
    WObject* object = referenceHandleObject(handle);
    if (object && !(object->*isKind)()) {
        object->release();
        object = nullptr;
    }
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

BOOL CloseHandle(HANDLE handle)
{
    CancelGuard noCancel;
    HandleTable* table = gp_handleTable;
    WObject* object = table ? table->freeHandle(handle) : nullptr;
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The slot is already free when the object's own CloseHandle runs, so no thread can reach the
    // object through this handle any more.
    return object->CloseHandle();
}

int CloneHandle(HANDLE handle)
{
    CancelGuard noCancel;
    HandleTable* table = gp_handleTable;
    if (!table)
        return -1;
    LockableGuard lock(*table);
    // Holding the lock across both calls keeps other threads off the freed slot; the handle's
    // reference moves to the new value untouched. On a full table the freed slot is the only free
    // one, so the value stays the same.
    WObject* object = table->freeHandle(handle);
    if (!object)
        return -1;
    HANDLE fresh = table->allocateHandle(object, 1);
    // The slot just freed is free again, so allocation cannot fail here.
    KM_ASSERT(fresh != nullptr);
    return static_cast<int>(reinterpret_cast<uintptr_t>(fresh));
}

HandleTable* EnsureHandleTable()
{
    static std::once_flag once;
    // Creates a table only when none exists at the first call; later calls return the current
    // pointer.
    std::call_once(once, [] {
        if (!gp_handleTable)
            gp_handleTable = new HandleTable();
    });
    return gp_handleTable;
}

void RetireHandleTable()
{
    // exchange lets only one caller take the table.
    if (HandleTable* table = gp_handleTable.exchange(nullptr))
        g_retiredTable = table;
}
