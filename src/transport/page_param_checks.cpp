/*
 * Validates page-supplied text before it reaches protocol lines or host connections, and reads
 * numbers from it; each function stands alone, takes a possibly null wide string and shares no
 * state.
 */
#include "transport/page_param_checks.h"

#include <climits>
#include <cwchar>

bool HasControlCharacters(const wchar_t* text)
{
    // A null text ends the loop at once, so null counts as holding no control character.
    for (const wchar_t* p = text; p && *p; ++p) {
        if (*p < 0x20 || *p == 0x7F)
            return true;
    }
    return false;
}

bool IsAcceptableHostName(const wchar_t* text)
{
    if (!text)
        return true;
    if (text[0] == L'\\' && text[1] == L'\\')
        text += 2;
    size_t length = 0;
    // length counts the characters before p, so the 256th character sees 255 and is rejected,
    // keeping at most kMaxHostNameBytes.
    for (const wchar_t* p = text; *p; ++p, ++length) {
        const wchar_t c = *p;
        const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                             c == L'.' || c == L'-';
        if (!allowed || length >= kMaxHostNameBytes)
            return false;
    }
    return true;
}

bool ParseUnsignedUpTo(const wchar_t* text, unsigned long long max, unsigned long long& value)
{
    if (!text)
        return false;
    while (*text == L' ' || *text == L'\t')
        ++text;
    if (*text < L'0' || *text > L'9')
        return false;
    unsigned long long number = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        number = number * 10 + static_cast<unsigned long long>(*text - L'0');
        // Rejects as soon as the running number passes max: "70000" with max 65535 fails at its
        // fifth digit.
        if (number > max)
            return false;
    }
    if (*text != 0)
        return false;
    value = number;
    return true;
}

bool ParsePortParameter(const wchar_t* text, int& port)
{
    unsigned long long number = 0;
    // Null or empty text skips parsing and leaves number at 0, so it yields port 0 and succeeds.
    if (text && *text && !ParseUnsignedUpTo(text, 65535, number))
        return false;
    port = static_cast<int>(number);
    return true;
}

int SaturatedInt(const wchar_t* text)
{
    if (!text)
        return 0;
    while (*text == L' ' || (*text >= L'\t' && *text <= L'\r'))
        ++text;
    const bool negative = *text == L'-';
    if (*text == L'-' || *text == L'+')
        ++text;
    // Up to INT_MAX + 1, the magnitude of INT_MIN.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        magnitude = magnitude * 10 + (*text - L'0');
        // Clamps once the limit is reached: for "-2147483649" the tenth digit gives 2147483649,
        // which is held at 2147483648, and negating that gives INT_MIN.
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}
