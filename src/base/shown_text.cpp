#include "base/shown_text.h"

#include <algorithm>

namespace km {

void Shorten(CString& text, int characters, int lines)
{
    int end = std::clamp(characters, 0, text.GetLength());
    for (int at = 0, seen = 0; at < end; ++at)
        if (text[at] == L'\n' && ++seen >= lines)
            end = at;
    if (end < text.GetLength())
        text = text.Left(end) + L"\u2026";
}

CString Shortened(CString text, int characters, int lines)
{
    Shorten(text, characters, lines);
    return text;
}

}  // namespace km
