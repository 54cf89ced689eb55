/*
 * Finds line ends and cuts text for display: WithLineFeeds writes every break as one LF, and
 * Shorten counts the same breaks when it cuts.
 */
#include "base/shown_text.h"

#include <algorithm>

namespace km {

bool IsLineBreak(wchar_t character)
{
    switch (character) {
    case L'\n':
    case L'\r':
    case L'\v':
    case L'\f':
    case L'\u0085':
    case L'\u2028':
    case L'\u2029':
        return true;
    default:
        return false;
    }
}

std::wstring WithLineFeeds(std::wstring_view text)
{
    std::wstring plain(text);
    size_t kept = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (!IsLineBreak(text[at])) {
            plain[kept++] = text[at];
            continue;
        }
        plain[kept++] = L'\n';
        // The LF of a CR LF is folded into the single LF already written.
        if (text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n')
            ++at;
    }
    plain.resize(kept);
    return plain;
}

void Shorten(CString& text, int characters, int lines)
{
    int end = std::clamp(characters, 0, text.GetLength());
    for (int at = 0, seen = 0; at < end; ++at) {
        if (!IsLineBreak(text[at]))
            continue;
        if (++seen >= lines) {
            end = at;
            break;
        }
        // CR LF is one break.
        if (text[at] == L'\r' && at + 1 < end && text[at + 1] == L'\n')
            ++at;
    }
    // When end reaches the length, the text fits and gets no ellipsis.
    if (end < text.GetLength())
        text = text.Left(end) + L"\u2026";
}

CString Shortened(CString text, int characters, int lines)
{
    Shorten(text, characters, lines);
    return text;
}

}  // namespace km
