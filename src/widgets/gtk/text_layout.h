// The Pango layout behind every text of the widget library, built in GDK's context with
// GTK's default language, left-to-right, in the font, wrap width, flags and colour of
// the text. GUI thread only.
#pragma once

#include <pango/pango.h>

#include "widgets/v2or_types.h"

class V2ORFont;

namespace V2OR {

// A new layout (the caller owns it). A negative wrap width, or single-line mode, means
// no width limit. The text is set as plain UTF-8 with each line end (km::IsLineBreak)
// as LF; a null text is empty.
PangoLayout* CreateTextLayout(V2ORFont* font, const wchar_t* text, int wrapWidth, TextFlags flags, V2ORColor colour);
// The layout's pixel size.
Size LayoutPixelSize(PangoLayout* layout);

}  // namespace V2OR
