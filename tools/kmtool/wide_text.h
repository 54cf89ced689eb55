// UTF-8 and wide text for the kmtool subcommands, through the emulated code-page calls.
#pragma once

#include <string>
#include <string_view>

// UTF-8 of a wide text; invalid characters end the conversion (the last error is set).
bool WideToUtf8(std::wstring_view wide, std::string& utf8);
bool Utf8ToWide(std::string_view utf8, std::wstring& wide);

// ResolveError(GetLastError()) as UTF-8.
std::string LastErrorText();
