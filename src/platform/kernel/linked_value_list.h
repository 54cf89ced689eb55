// An array-backed, doubly linked list whose entry indices stay valid until the entry
// is removed (also across growth), so an owner can keep an index and remove exactly
// that value later. Values keep insertion order; freed entries are reused oldest first.
// Every operation takes the list's own recursive lock; a caller that walks the list
// with first/next and needs a stable view holds the lock itself (LockableGuard on the
// list) for the whole walk.
#pragma once

#include <new>

#include "platform/errors/km_assert.h"
#include "platform/locks/pthread_mutex.h"

template <typename T>
class LinkedValueList : public CPMutex {
public:
    explicit LinkedValueList(int capacity = 10, const T& defaultValue = T())
        : m_capacity(capacity > 0 ? capacity : 1), m_count(0), m_default(defaultValue), m_items(nullptr)
    {
        m_items = new (std::nothrow) Entry[m_capacity + 2];
        KM_ASSERT(m_items != NULL);
        m_items[kUsed] = Entry{false, kUsed, kUsed, m_default};
        m_items[kFree] = Entry{false, kFree + m_capacity, kFree + 1, m_default};
        for (int i = kFree + 1; i <= kFree + m_capacity; ++i)
            m_items[i] = Entry{false, i - 1, i == kFree + m_capacity ? kFree : i + 1, m_default};
    }

    // Values are not destroyed: owners of pointer values delete them themselves.
    ~LinkedValueList() override { delete[] m_items; }

    LinkedValueList(const LinkedValueList&) = delete;
    LinkedValueList& operator=(const LinkedValueList&) = delete;

    // Stores the value at the tail and returns its index.
    int append(const T& value)
    {
        LockableGuard guard(*this);
        if (m_items[kFree].next == kFree)
            expand();
        int index = m_items[kFree].next;
        unlink(index);
        linkBefore(index, kUsed);
        m_items[index].used = true;
        m_items[index].value = value;
        ++m_count;
        return index;
    }

    // Removes the entry; an index not in use is ignored.
    void remove(int index)
    {
        LockableGuard guard(*this);
        if (!inUse(index))
            return;
        unlink(index);
        m_items[index].used = false;
        m_items[index].value = m_default;
        linkBefore(index, kFree);
        --m_count;
    }

    // The oldest entry, or -1 when the list is empty.
    int first() const
    {
        LockableGuard guard(*this);
        int index = m_items[kUsed].next;
        return index == kUsed ? -1 : index;
    }

    // The entry after index, or -1 after the newest (or for an index not in use).
    int next(int index) const
    {
        LockableGuard guard(*this);
        if (!inUse(index))
            return -1;
        int following = m_items[index].next;
        return following == kUsed ? -1 : following;
    }

    // The entry's value, or the default value for an index not in use.
    T value(int index) const
    {
        LockableGuard guard(*this);
        return inUse(index) ? m_items[index].value : m_default;
    }

    int count() const
    {
        LockableGuard guard(*this);
        return m_count;
    }

    int capacity() const
    {
        LockableGuard guard(*this);
        return m_capacity;
    }

    // Doubles the capacity; existing entries keep their indices.
    void expand()
    {
        LockableGuard guard(*this);
        int newCapacity = 2 * m_capacity;
        Entry* pNewItems = new (std::nothrow) Entry[newCapacity + 2];
        KM_ASSERT(pNewItems != NULL);
        for (int i = 0; i < m_capacity + 2; ++i)
            pNewItems[i] = m_items[i];
        delete[] m_items;
        m_items = pNewItems;
        for (int i = m_capacity + 2; i < newCapacity + 2; ++i) {
            m_items[i] = Entry{false, 0, 0, m_default};
            linkBefore(i, kFree);
        }
        m_capacity = newCapacity;
    }

private:
    struct Entry {
        bool used;
        int prev;
        int next;
        T value;
    };

    static constexpr int kUsed = 0;  // head of the circle of used entries
    static constexpr int kFree = 1;  // head of the circle of free entries

    bool inUse(int index) const { return index > kFree && index < m_capacity + 2 && m_items[index].used; }

    void unlink(int index)
    {
        Entry& entry = m_items[index];
        m_items[entry.prev].next = entry.next;
        m_items[entry.next].prev = entry.prev;
    }

    // Links the entry at the tail of the circle headed by head.
    void linkBefore(int index, int head)
    {
        int tail = m_items[head].prev;
        m_items[index].prev = tail;
        m_items[index].next = head;
        m_items[tail].next = index;
        m_items[head].prev = index;
    }

    int m_capacity;
    int m_count;
    T m_default;
    Entry* m_items;
};
