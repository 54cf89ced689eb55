// The registry file's text: the declaration line and the root key written as nested
// "key" elements with typed value elements, one item per line, one tab per depth level.
#pragma once

#include <string>

class RegKey;

// Replaces out with the whole file text of the tree below root (call under the
// registry lock). Names and texts are escaped so that standard XML tools and the
// registry's own reader both read them back unchanged.
void RegWriteXml(const RegKey* root, std::wstring& out);

// Appends the text with the five XML entities and U+00A0 escaped; in attribute values
// tab, line feed and carriage return are escaped too (a reader would turn them into
// blanks), in element text only the carriage return (a reader would turn it into a
// line feed).
void RegAppendEscaped(std::wstring& out, const wchar_t* text, size_t length, bool attribute);
