// Texts cut to a width in pixels: a name from the page or the host is drawn cut where it
// does not fit its place, so that no window grows to hold it.
#pragma once

#include <string>

class V2ORFont;

// The longest beginning of the text that is at most `width` pixels wide on one line in
// that font (empty when not even its first character is).
std::wstring FittingBeginning(const std::wstring& text, V2ORFont* font, int width);
// The text itself when it is at most `width` wide; else its longest beginning that is,
// with kCutTextEnding after it, at most that wide ("..." alone, or nothing, when no
// beginning fits with it).
std::wstring CutToWidth(const std::wstring& text, V2ORFont* font, int width);

// What ends a text that had to be cut.
inline constexpr const wchar_t* kCutTextEnding = L"...";
