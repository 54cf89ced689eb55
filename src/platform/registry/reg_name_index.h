// Finds a key's subkeys or values by name in constant time, ignoring case exactly as
// StrEq does (character by character through the same fixed folding), and gives each
// entry's place in the key's list, so look-ups and removals never scan the list.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "platform/text/str_chars.h"
#include "platform/text/str_lib.h"

// Hash of a name folded character by character: names that StrEq finds equal (same
// length, equal folded characters) hash alike.
inline size_t RegFoldedNameHash(const wchar_t* name)
{
    size_t hash = 14695981039346656037ull;
    for (; *name; ++name) {
        wchar_t c = *name;
        // ASCII folds the same in every locale; the rest goes through the shared rule.
        if (c < 0x80)
            c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
        else
            c = strlib::Lower(c);
        hash = (hash ^ static_cast<size_t>(static_cast<unsigned>(c))) * 1099511628211ull;
    }
    return hash;
}

// Entry is RegKey or RegValue (anything with a fixed getName()).
template <typename Entry>
class RegNameIndex {
public:
    // The list index of the entry with that name, or -1.
    int find(const wchar_t* name) const
    {
        auto it = m_entries.find(name);
        return it == m_entries.end() ? -1 : it->second;
    }
    // The list index of exactly this entry, or -1.
    int indexOf(const Entry* entry) const
    {
        auto it = m_entries.find(entry);
        return it != m_entries.end() && it->first == entry ? it->second : -1;
    }
    void insert(const Entry* entry, int listIndex) { m_entries.emplace(entry, listIndex); }
    void erase(const Entry* entry)
    {
        auto it = m_entries.find(entry);
        if (it != m_entries.end() && it->first == entry)
            m_entries.erase(it);
    }

private:
    static const wchar_t* NameOf(const wchar_t* name) { return name; }
    static const wchar_t* NameOf(const Entry* entry) { return entry->getName(); }

    struct Hash {
        using is_transparent = void;
        size_t operator()(const wchar_t* name) const { return RegFoldedNameHash(name); }
        size_t operator()(const Entry* entry) const { return RegFoldedNameHash(entry->getName()); }
    };
    struct Equal {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            return StrEq(NameOf(a), NameOf(b));
        }
    };

    std::unordered_map<const Entry*, int, Hash, Equal> m_entries;
};
