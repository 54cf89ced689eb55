/*
 * Implements Windows-style string comparisons and bounded copies for narrow and wide text. Null
 * pointers are handled first through CompareNulls, whose -2 result means both texts exist and
 * comparison goes on. The case-insensitive forms lower-case each unit with the _l functions and
 * the shared locale from Utf8CtypeLocale, then subtract.
 */
#include "platform/text/string_compare.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/text/utf8_locale.h"

namespace {
int LowerNarrow(char c)
{
    // The cast to unsigned char keeps bytes above 0x7F from turning negative, which tolower_l does
    // not accept.
    return tolower_l(static_cast<unsigned char>(c), Utf8CtypeLocale());
}

int LowerWide(wchar_t c)
{
    return static_cast<int>(towlower_l(static_cast<wint_t>(c), Utf8CtypeLocale()));
}

// Both null: 0; only a null: -1; only b null: 1; otherwise -2 (go on comparing).
int CompareNulls(const void* a, const void* b)
{
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return -2;
}

template <typename Char, typename Lower>
int CompareLowered(const Char* a, const Char* b, Lower lower)
{
    int nulls = CompareNulls(a, b);
    if (nulls != -2)
        return nulls;
    int la, lb;
    // The loop stops at the first differing pair or when both texts reach the terminator together;
    // a shorter text ends with 0 against a nonzero unit, which gives a negative result.
    do {
        la = lower(*a++);
        lb = lower(*b++);
    } while (la == lb && la != 0);
    return la - lb;
}

template <typename Char>
Char* CopyBounded(Char* dst, const Char* src, int n)
{
    if (!dst || n < 1)
        return dst;
    int i = 0;
    if (src)
        for (; i < n - 1 && src[i] != 0; ++i)
            dst[i] = src[i];
    // Pads from the end of the copy up to n, so a null src gives n terminators. Example: n 4 and
    // "hello" give "hel" followed by one terminator.
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

constexpr HRESULT kInsufficientBuffer = static_cast<HRESULT>(0x8007007Au);
constexpr HRESULT kInvalidParameter = static_cast<HRESULT>(0x80070057u);
}  // namespace

int lstrcmpA(const char* a, const char* b)
{
    int nulls = CompareNulls(a, b);
    return nulls != -2 ? nulls : std::strcmp(a, b);
}

int lstrcmpW(const wchar_t* a, const wchar_t* b)
{
    int nulls = CompareNulls(a, b);
    return nulls != -2 ? nulls : std::wcscmp(a, b);
}

int lstrcmpiA(const char* a, const char* b)
{
    return CompareLowered(a, b, LowerNarrow);
}

int lstrcmpiW(const wchar_t* a, const wchar_t* b)
{
    return CompareLowered(a, b, LowerWide);
}

int _wcsicmp(const wchar_t* a, const wchar_t* b)
{
    int nulls = CompareNulls(a, b);
    if (nulls != -2)
        return nulls;
    for (; *a != 0 && *b != 0; ++a, ++b) {
        int difference = LowerWide(*a) - LowerWide(*b);
        if (difference != 0)
            return difference;
    }
    // Example: "ab" against "ABcd" matches two pairs and then returns 0 - 2 = -2.
    return static_cast<int>(std::wcslen(a)) - static_cast<int>(std::wcslen(b));
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n)
{
    if (n == 0)
        return 0;
    int nulls = CompareNulls(a, b);
    if (nulls != -2)
        return nulls;
    int la, lb;
    do {
        la = LowerWide(*a++);
        lb = LowerWide(*b++);
    } while (--n != 0 && la == lb && la != 0);
    return la - lb;
}

char* lstrcpynA(char* dst, const char* src, int n)
{
    return CopyBounded(dst, src, n);
}

wchar_t* lstrcpynW(wchar_t* dst, const wchar_t* src, int n)
{
    return CopyBounded(dst, src, n);
}

HRESULT StringCchCopy(wchar_t* dst, size_t count, const wchar_t* src)
{
    if (!dst || !src || count == 0)
        return kInvalidParameter;
    size_t i = 0;
    for (; i + 1 < count && src[i] != 0; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    // src[i] is the first unit not copied: if it is zero, everything fitted; otherwise dst holds
    // the cut text.
    return src[i] == 0 ? 0 : kInsufficientBuffer;
}
