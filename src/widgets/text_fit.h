// Texts cut to a width or a height in pixels: a name, a caption or a message from the page
// or the host is drawn cut where it does not fit its place, so that no window grows to
// hold it. Every measure lays the text out as it is drawn (tabs and wide characters
// included).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "widgets/v2or_types.h"

class V2ORFont;

// The longest beginning of the text that is at most `width` pixels wide on one line in
// that font (empty when not even its first character is).
std::wstring FittingBeginning(const std::wstring& text, V2ORFont* font, int width);
// The text itself when it is at most `width` wide; else its longest beginning that is,
// with kCutTextEnding after it, at most that wide ("..." alone, or nothing, when no
// beginning fits with it).
std::wstring CutToWidth(const std::wstring& text, V2ORFont* font, int width);
// The text itself when, laid out with those flags and wrapped at `wrapWidth`, it is at
// most `height` pixels high; else its longest beginning that is, with kCutTextEnding after
// it (nothing, when not even that fits).
std::wstring CutToHeight(const std::wstring& text, V2ORFont* font, V2OR::TextFlags flags, int wrapWidth, int height);

// How wide a button is for its caption: the caption's width and `extra` pixels, at least
// `least`.
struct ButtonWidthRule {
    int extra = 0;
    int least = 0;

    int ForCaption(int captionWidth) const { return std::max(captionWidth + extra, least); }
};

// A caption of a row of buttons as it fits the row, and its button's width.
struct FittedCaption {
    std::wstring text;
    int width = 0;
};
// The captions of a row of buttons, each button as wide as the rule makes it, with `gap`
// pixels between buttons. When the row is wider than `width`, the widest buttons are
// narrowed to one width that lets the row fit (below the rule's least only when even
// buttons of that width do not fit), their captions cut to it with kCutTextEnding; the
// others stay as they are.
std::vector<FittedCaption> FitCaptionsToRow(const std::vector<std::wstring>& captions, V2ORFont* font, int width,
                                            ButtonWidthRule rule, int gap);

// What ends a text that had to be cut.
inline constexpr const wchar_t* kCutTextEnding = L"...";
