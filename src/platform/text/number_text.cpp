/*
 * Implements the C runtime's integer-to-text and text-to-integer helpers in narrow and wide forms.
 * Writing goes through one unsigned digit writer, with signed values first split into a sign and a
 * magnitude. Reading goes through one decimal parser that wraps on overflow. Whitespace is judged
 * by the C rules for narrow text and by the private UTF-8 locale for wide text.
 */
#include "platform/text/number_text.h"

#include <cwctype>

#include "platform/text/utf8_locale.h"

namespace {
// Digits are collected least significant first, then copied out reversed; 64 slots are enough for
// a 64-bit value in base 2. Example: 255 in base 16 gives "ff", and 0 gives "0" because the loop
// runs once.
template <typename Char>
Char* WriteUnsigned(ULONGLONG magnitude, bool negative, Char* buffer, int base)
{
    if (!buffer)
        return buffer;
    if (base < 2 || base > 36) {
        buffer[0] = 0;
        return buffer;
    }
    Char digits[64];
    int count = 0;
    do {
        unsigned digit = static_cast<unsigned>(magnitude % static_cast<unsigned>(base));
        digits[count++] = static_cast<Char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    Char* out = buffer;
    if (negative)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    *out = 0;
    return buffer;
}

// The magnitude of a negative value is taken in the unsigned type, so the most
// negative value converts without overflow.
template <typename Char>
Char* WriteSigned32(int32_t value, Char* buffer, int base)
{
    // Only base 10 gets a minus sign; other bases print the two's-complement bits, so -1 in base
    // 16 is "ffffffff". For INT_MIN, 0u - 0x80000000 is 0x80000000, written as "-2147483648".
    if (base == 10 && value < 0)
        return WriteUnsigned(0u - static_cast<uint32_t>(value), true, buffer, base);
    return WriteUnsigned(static_cast<uint32_t>(value), false, buffer, base);
}

template <typename Char>
Char* WriteSigned64(int64_t value, Char* buffer, int base)
{
    // The same in 64 bits: -1 in base 16 gives sixteen 'f's.
    if (base == 10 && value < 0)
        return WriteUnsigned(0u - static_cast<uint64_t>(value), true, buffer, base);
    return WriteUnsigned(static_cast<uint64_t>(value), false, buffer, base);
}

bool IsNarrowSpace(char c)
{
    // The space character, plus the five control characters from tab to carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsWideSpace(wchar_t c)
{
    return iswspace_l(static_cast<wint_t>(c), Utf8CtypeLocale()) != 0;
}

// Accumulates in the unsigned type of the result so that overflow wraps.
template <typename Unsigned, typename Char, typename IsSpace>
Unsigned ParseDecimal(const Char* text, IsSpace isSpace)
{
    if (!text)
        return 0;
    // After the whitespace come one optional sign and then decimal digits, read up to the first
    // other character. "-12" gives 0u - 12, which converts back to -12. "4294967296" wraps to 0 in
    // 32 bits.
    while (isSpace(*text))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    Unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = static_cast<Unsigned>(value * 10u + static_cast<Unsigned>(*text - '0'));
    return negative ? static_cast<Unsigned>(0u - value) : value;
}
}  // namespace

char* _itoa(int value, char* buffer, int base) { return WriteSigned32(value, buffer, base); }
char* _ltoa(LONG value, char* buffer, int base) { return WriteSigned32(value, buffer, base); }
wchar_t* _itow(int value, wchar_t* buffer, int base) { return WriteSigned32(value, buffer, base); }
wchar_t* _ltow(LONG value, wchar_t* buffer, int base) { return WriteSigned32(value, buffer, base); }
char* _ultoa(ULONG value, char* buffer, int base) { return WriteUnsigned(value, false, buffer, base); }
wchar_t* _ultow(ULONG value, wchar_t* buffer, int base) { return WriteUnsigned(value, false, buffer, base); }
char* _i64toa(LONGLONG value, char* buffer, int base) { return WriteSigned64(value, buffer, base); }
wchar_t* _i64tow(LONGLONG value, wchar_t* buffer, int base) { return WriteSigned64(value, buffer, base); }
wchar_t* _ui64tow(ULONGLONG value, wchar_t* buffer, int base) { return WriteUnsigned(value, false, buffer, base); }

LONG _wtol(const wchar_t* text)
{
    return static_cast<LONG>(ParseDecimal<uint32_t>(text, IsWideSpace));
}

int _wtoi(const wchar_t* text)
{
    return static_cast<int>(ParseDecimal<uint32_t>(text, IsWideSpace));
}

LONGLONG _wtoi64(const wchar_t* text)
{
    return static_cast<LONGLONG>(ParseDecimal<uint64_t>(text, IsWideSpace));
}

LONGLONG _atoi64(const char* text)
{
    return static_cast<LONGLONG>(ParseDecimal<uint64_t>(text, IsNarrowSpace));
}

// Unlike the parsers above, this one reports where parsing stopped and takes any base that
// wcstoull accepts.
ULONGLONG _wcstoui64(const wchar_t* text, wchar_t** end, int base)
{
    return wcstoull(text, end, base);
}
