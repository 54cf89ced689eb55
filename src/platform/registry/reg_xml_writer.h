// The registry file's text: the declaration line and the root key written as nested
// "key" elements with typed value elements, one item per line, one tab per depth level
// up to kRegMaxIndent (deeper lines keep that indentation, so the text of a deep tree
// grows with its content, not with the square of its depth).
#pragma once

#include <cstddef>
#include <string>

class RegKey;

inline constexpr size_t kRegMaxIndent = 16;

// Replaces out with the whole file text of the tree below root (call under the
// registry lock). Names and texts are escaped so that standard XML tools and the
// registry's own reader both read them back unchanged. Stops, returning false with
// out incomplete, once the text passes maxChars characters.
bool RegWriteXml(const RegKey* root, std::wstring& out, size_t maxChars = static_cast<size_t>(-1));

// Appends the text with the five XML entities and U+00A0 escaped; in attribute values
// tab, line feed and carriage return are escaped too (a reader would turn them into
// blanks), in element text only the carriage return (a reader would turn it into a
// line feed).
void RegAppendEscaped(std::wstring& out, const wchar_t* text, size_t length, bool attribute);
