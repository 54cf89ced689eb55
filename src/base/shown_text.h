// Texts from the host or the page are cut before a widget shows them: GTK lays a long
// unbroken line out on the GUI thread for seconds (tens of kilobytes of it), and a window
// sized to such a text grows past what the X server takes. The full text may still go
// to the debug log, which cuts its own lines.
#pragma once

#include <string>
#include <string_view>

#include "base/cstring.h"

namespace km {

// The most characters of one line of outside text that a widget shows: a line this long
// lays out in well under a millisecond.
constexpr int kMaxShownLineCharacters = 256;

// Whether the character ends a line: LF, CR (CR LF is one break), VT, FF, NEL, the line
// separator and the paragraph separator. Every text a widget shows ends its lines at
// these (through WithLineFeeds), so that it shows the lines that the cut counts.
bool IsLineBreak(wchar_t character);
// The text with each of its line ends (IsLineBreak; CR LF as one) written as one LF, the
// end every drawing of text breaks at: the layout would break VT, FF and NEL nowhere and
// draw them as boxes.
std::wstring WithLineFeeds(std::wstring_view text);
// Cuts the text after `characters` characters or at the end of its `lines`-th line,
// whichever comes first, and puts an ellipsis (U+2026) in place of the rest; a text
// within both bounds stays as it is. Lines end where IsLineBreak says.
void Shorten(CString& text, int characters, int lines = 1);
// The text as Shorten leaves it.
CString Shortened(CString text, int characters = kMaxShownLineCharacters, int lines = 1);

}  // namespace km
