// CAtlArray: the class library's growable array, used for CString and void* elements.
// The buffer comes from malloc; elements are relocated by a plain byte move, which is
// right for the element types the traits below are given for (a CString is one pointer
// and owes nothing to its address).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/cstring.h"
#include "platform/system/win_types.h"

template <typename E>
struct CElementTraits;

template <>
struct CElementTraits<CString> {
    static void Construct(CString* p) { new (p) CString(); }
    static void Destroy(CString* p) { p->~CString(); }
};

template <>
struct CElementTraits<void*> {
    // New slots hold null rather than whatever malloc left there.
    static void Construct(void** p) { *p = nullptr; }
    static void Destroy(void**) {}
};

template <typename E, typename ETraits = CElementTraits<E>>
class CAtlArray {
public:
    CAtlArray() = default;
    ~CAtlArray()
    {
        CallDestructors(m_pData, m_nSize);
        std::free(m_pData);
    }
    CAtlArray(const CAtlArray&) = delete;
    CAtlArray& operator=(const CAtlArray&) = delete;

    UINT GetCount() const { return m_nSize; }
    bool IsEmpty() const { return m_nSize == 0; }
    E* GetData() { return m_pData; }
    const E* GetData() const { return m_pData; }
    // Valid for index < GetCount().
    E& operator[](UINT index) { return m_pData[index]; }
    const E& operator[](UINT index) const { return m_pData[index]; }
    E& GetAt(UINT index) { return m_pData[index]; }
    const E& GetAt(UINT index) const { return m_pData[index]; }

    // Sets the number of elements: new ones are constructed empty, surplus ones
    // destroyed, 0 frees the buffer. growBy (unless -1) becomes the growth step. Returns
    // false, with the array unchanged, when the buffer cannot grow.
    bool SetCount(UINT count, int growBy = -1)
    {
        if (growBy != -1)
            m_nGrowBy = growBy;
        if (count == 0) {
            RemoveAll();
            return true;
        }
        if (count > m_nMaxSize && !GrowBuffer(count))
            return false;
        if (count > m_nSize)
            CallConstructors(m_pData + m_nSize, count - m_nSize);
        else if (count < m_nSize)
            CallDestructors(m_pData + count, m_nSize - count);
        m_nSize = count;
        return true;
    }

    // Appends a copy of element; returns its index. std::bad_alloc when the buffer
    // cannot grow.
    UINT Add(const E& element)
    {
        const E copy(element);  // element may live in the buffer that is about to move
        const UINT index = m_nSize;
        if (index == UINT32_MAX || !SetCount(index + 1))
            throw std::bad_alloc();
        m_pData[index] = copy;
        return index;
    }

    void RemoveAll()
    {
        CallDestructors(m_pData, m_nSize);
        std::free(m_pData);
        m_pData = nullptr;
        m_nSize = 0;
        m_nMaxSize = 0;
    }

private:
    bool GrowBuffer(UINT count)
    {
        if (m_nMaxSize >= count)
            return true;
        if (!m_pData) {
            const UINT capacity = m_nGrowBy > 0 && static_cast<UINT>(m_nGrowBy) > count ? static_cast<UINT>(m_nGrowBy) : count;
            E* data = static_cast<E*>(std::malloc(static_cast<size_t>(capacity) * sizeof(E)));
            if (!data)
                return false;
            m_pData = data;
            m_nMaxSize = capacity;
            return true;
        }
        uint64_t step = m_nGrowBy > 0 ? static_cast<uint64_t>(m_nGrowBy) : m_nSize / 8;
        if (m_nGrowBy <= 0)
            step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
        uint64_t capacity = static_cast<uint64_t>(m_nMaxSize) + step;
        if (capacity < count)
            capacity = count;
        if (capacity > UINT32_MAX)
            capacity = UINT32_MAX;
        E* data = static_cast<E*>(std::malloc(static_cast<size_t>(capacity) * sizeof(E)));
        if (!data)
            return false;
        std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_pData), static_cast<size_t>(m_nSize) * sizeof(E));
        std::free(m_pData);
        m_pData = data;
        m_nMaxSize = static_cast<UINT>(capacity);
        return true;
    }

    static void CallConstructors(E* p, UINT count)
    {
        for (UINT i = 0; i < count; ++i)
            ETraits::Construct(p + i);
    }

    static void CallDestructors(E* p, UINT count)
    {
        for (UINT i = 0; i < count; ++i)
            ETraits::Destroy(p + i);
    }

    E* m_pData = nullptr;
    UINT m_nSize = 0;
    UINT m_nMaxSize = 0;
    int m_nGrowBy = 0;
};
