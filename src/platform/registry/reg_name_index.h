// Finds a key's subkeys or values by name in constant time, ignoring case exactly as
// StrEq does (character by character through the same fixed folding), and gives each
// entry's place in the key's list, so look-ups and removals never scan the list.
//
// An open-addressing table (linear probing, removal by shifting back) of the entries'
// hashes, pointers and list indices: one contiguous block, no allocation per entry, and
// a probe compares stored hashes before it reads any name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text/str_chars.h"
#include "platform/text/str_lib.h"

// Hash of a name folded character by character: names that StrEq finds equal (same
// length, equal folded characters) hash alike.
inline uint32_t RegFoldedNameHash(const wchar_t* name)
{
    uint64_t hash = 14695981039346656037ull;
    for (; *name; ++name) {
        const wchar_t c = strlib::LowerFast(*name);
        hash = (hash ^ static_cast<uint32_t>(c)) * 1099511628211ull;
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// Entry is RegKey or RegValue (anything with a fixed getName()).
template <typename Entry>
class RegNameIndex {
public:
    // The list index of the entry with that name, or -1.
    int find(const wchar_t* name) const
    {
        if (m_count == 0)
            return -1;
        const uint32_t hash = RegFoldedNameHash(name);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = m_slots[i];
            if (!slot.entry)
                return -1;
            if (slot.hash == hash && StrEq(slot.entry->getName(), name))
                return slot.listIndex;
        }
    }

    // The list index of exactly this entry, or -1.
    int indexOf(const Entry* entry) const
    {
        const size_t at = slotOf(entry);
        return at == kNone ? -1 : m_slots[at].listIndex;
    }

    // Adds the entry unless one of the same name is there (then null); the caller
    // stores the entry's list index through the pointer before the next change.
    int* tryInsert(const Entry* entry)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        const uint32_t hash = RegFoldedNameHash(entry->getName());
        size_t i = hash & mask();
        for (; m_slots[i].entry; i = (i + 1) & mask()) {
            if (m_slots[i].hash == hash && StrEq(m_slots[i].entry->getName(), entry->getName()))
                return nullptr;
        }
        m_slots[i] = Slot{hash, -1, entry};
        ++m_count;
        return &m_slots[i].listIndex;
    }

    void erase(const Entry* entry)
    {
        size_t hole = slotOf(entry);
        if (hole == kNone)
            return;
        // Entries after the hole whose probe passed it move back into it, so that every
        // entry stays reachable from its home slot without markers for removed ones.
        for (size_t j = (hole + 1) & mask(); m_slots[j].entry; j = (j + 1) & mask()) {
            const size_t home = m_slots[j].hash & mask();
            const bool passesHole = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (passesHole) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = Slot();
        --m_count;
    }

    size_t size() const { return m_count; }

private:
    // 16 bytes: a large key's table stays as small as it can.
    struct Slot {
        uint32_t hash = 0;
        int listIndex = -1;
        const Entry* entry = nullptr;  // null: free
    };

    static constexpr size_t kNone = static_cast<size_t>(-1);

    size_t mask() const { return m_slots.size() - 1; }

    size_t slotOf(const Entry* entry) const
    {
        if (m_count == 0)
            return kNone;
        const uint32_t hash = RegFoldedNameHash(entry->getName());
        for (size_t i = hash & mask(); m_slots[i].entry; i = (i + 1) & mask()) {
            if (m_slots[i].entry == entry)
                return i;
        }
        return kNone;
    }

    // Doubles the table (at most half full), placing every entry anew.
    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(old.empty() ? 8 : 2 * old.size());
        for (const Slot& slot : old) {
            if (!slot.entry)
                continue;
            size_t i = slot.hash & mask();
            while (m_slots[i].entry)
                i = (i + 1) & mask();
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;  // a power of two in size, or empty
    size_t m_count = 0;
};
