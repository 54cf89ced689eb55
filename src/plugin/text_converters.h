// The four text converters of the plug-in instances, between the browser's 8-bit texts
// and wide text. All of them read and write UTF-8 (never the process's locale, which
// belongs to the browser); a null text gives empty text.
#pragma once

#include <string>

// Decodes UTF-8 sequences of one to four bytes; a byte that starts no valid sequence
// becomes the character of its own value (the platform's decoder).
std::wstring utf8char2wstring(const char* text);
// Decodes UTF-8; bytes that are not UTF-8 become U+FFFD (logged, without the text).
std::wstring char2wstring(const char* text);
// Encodes as UTF-8 (the platform's encoder: a value above U+10FFFF becomes U+FFFD).
std::string wchar2utf8string(const wchar_t* text);
// Encodes as UTF-8; a character that is no scalar value becomes U+FFFD (logged, without
// the text).
std::string wchar2string(const wchar_t* text);
