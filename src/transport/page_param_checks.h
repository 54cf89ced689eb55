// Checks for page parameters that end up in protocol lines or name hosts: the page is
// outside input, and a line break in such a value would add a line of its own.
#pragma once

#include <cstddef>

inline constexpr size_t kMaxHostNameBytes = 255;

// True when the text holds a C0 control character (CR, LF, tab...) or DEL.
bool HasControlCharacters(const wchar_t* text);
// A host name or dotted IPv4 address: ASCII letters, digits, '.' and '-', at most 255
// characters, after an optional leading "\\" (which the connection skips). The empty
// text is allowed (the page's own host stands in for it).
bool IsAcceptableHostName(const wchar_t* text);
