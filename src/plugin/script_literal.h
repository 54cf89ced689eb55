// Script addresses for the browser: texts are put into them only as JavaScript string
// literals in which every character that could end the literal, the script or the
// address is written as a \uXXXX escape.
#pragma once

#include <string>
#include <string_view>

// The text as the inside of a single-quoted JavaScript string literal, in ASCII: the
// backslash, both quotes, "<", ">", "%" (the browser decodes percent escapes of a
// "javascript:" address before it runs it), control characters, U+2028, U+2029 and
// every non-ASCII character become \uXXXX (a surrogate pair above U+FFFF).
std::string EscapeScriptStringLiteral(std::wstring_view text);

// "javascript:window.open('url','target','features')" with the three texts escaped.
std::string WindowOpenScript(std::wstring_view url, std::wstring_view target, std::wstring_view features);
