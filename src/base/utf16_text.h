// UTF-16LE text as hosts and clipboards carry it, read one character at a time: a
// surrogate pair is one character. A surrogate without its partner comes back as its own
// unit, which is no scalar value (km::IsScalarValue), for the caller to refuse or replace.
#pragma once

#include <cstddef>

#include "base/utf8_text.h"

namespace km {

// What a text shows in place of a character it cannot hold.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The 16-bit unit at index i of little-endian units.
inline char32_t Utf16UnitAt(const unsigned char* units, size_t i)
{
    return static_cast<char32_t>(units[2 * i]) | static_cast<char32_t>(units[2 * i + 1]) << 8;
}

// The character that starts at unit `at` of `count` units; `at` moves past it (two units
// for a pair). A high surrogate in the last unit has no partner: the count cuts the pair.
inline char32_t NextUtf16Character(const unsigned char* units, size_t count, size_t& at)
{
    const char32_t unit = Utf16UnitAt(units, at++);
    if (unit >= 0xD800 && unit <= 0xDBFF && at < count) {
        const char32_t low = Utf16UnitAt(units, at);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++at;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

}  // namespace km
