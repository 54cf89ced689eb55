// UTF-8 to and from wide (UTF-32) text, for the catalogue and the tools. Invalid or
// overlong sequences, surrogates and values above U+10FFFF decode to U+FFFD, so
// hostile bytes never produce a wide character that is not a valid scalar value.
#pragma once

#include <string>
#include <string_view>

namespace km {

// Whether c is a Unicode scalar value: at most U+10FFFF and no surrogate.
inline bool IsScalarValue(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

std::wstring DecodeUtf8(std::string_view utf8);
// Wide characters that are not scalar values are written as U+FFFD.
std::string EncodeUtf8(std::wstring_view text);

}  // namespace km
