// Whole-stream byte and text helpers shared by the kmtool text subcommands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kmtool {

// Reads standard input to its end; false on a read error.
bool ReadStdin(std::string& bytes);
// Writes all bytes to standard output; false on a write error.
bool WriteStdout(std::string_view bytes);
// Input text as wide characters: UTF-8 without NULs, else false with a message printed.
bool StdinText(const std::string& bytes, std::vector<wchar_t>& text);
// Writes a NUL-terminated wide text as UTF-8.
bool WriteWideText(const wchar_t* text);

}  // namespace kmtool
