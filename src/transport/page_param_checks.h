// Checks for page parameters that end up in protocol lines or name hosts, and their
// numbers: the page is outside input, and a line break in such a value would add a line
// of its own.
#pragma once

#include <cstddef>

inline constexpr size_t kMaxHostNameBytes = 255;

// True when the text holds a C0 control character (CR, LF, tab...) or DEL.
bool HasControlCharacters(const wchar_t* text);
// A host name or dotted IPv4 address: ASCII letters, digits, '.' and '-', at most 255
// characters, after an optional leading "\\" (which the connection skips). The empty
// text is allowed (the page's own host stands in for it).
bool IsAcceptableHostName(const wchar_t* text);

// A decimal number of at most max, after optional blanks and with nothing after it;
// false (value unchanged) for anything else.
bool ParseUnsignedUpTo(const wchar_t* text, unsigned long long max, unsigned long long& value);
// A port parameter: empty or 0 (none) or 1..65535; false for anything else.
bool ParsePortParameter(const wchar_t* text, int& port);
// The run-time's reading of an integer (leading white space, one sign, the digits up to
// the first other character; none gives 0), held at INT_MIN..INT_MAX instead of
// wrapping around.
int SaturatedInt(const wchar_t* text);
