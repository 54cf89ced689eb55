// Internal helpers shared by the Str library's sources: one template body serves the
// narrow and the wide twin of each function.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/text/utf8_locale.h"

namespace strlib {

inline size_t Length(const char* text) { return text ? std::strlen(text) : 0; }
inline size_t Length(const wchar_t* text) { return text ? std::wcslen(text) : 0; }

// The digits of hexadecimal output (escapes, percent-encoding), upper case.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Case folding by the fixed UTF-8 character rules, never the process locale: the
// browser sets its own, and a Turkish one folds 'I' to a dotless i, a Latin-1 one folds
// bytes of UTF-8 sequences.
inline char Lower(char c) { return static_cast<char>(tolower_l(static_cast<unsigned char>(c), Utf8CtypeLocale())); }
inline wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), Utf8CtypeLocale())); }
// Lower without the library call for ASCII, which folds the same in every locale: for
// hashing names in the folding that the comparisons use.
inline wchar_t LowerFast(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    return Lower(c);
}

template <class C>
inline bool SameChar(C a, C b, bool caseSensitive)
{
    return a == b || (!caseSensitive && Lower(a) == Lower(b));
}

template <class C>
inline bool IsTrimSpace(C c)
{
    return c == C(' ') || c == C('\t') || c == C('\r') || c == C('\n');
}

template <class C>
inline const C* EmptyText();
template <>
inline const char* EmptyText<char>() { return ""; }
template <>
inline const wchar_t* EmptyText<wchar_t>() { return L""; }

// A new block holding n characters copied from text, terminated; null on failure.
template <class C>
C* NewCopy(const C* text, size_t n);

}  // namespace strlib
