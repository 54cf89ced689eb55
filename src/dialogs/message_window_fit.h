// How a message window of the host fits the area it is shown in (the plug-in area, or the
// screen in full screen): its width, its offsets from the area's right and bottom edges,
// the most height it may have, and the title and button captions cut to that width. The
// host's texts are outside text: whatever they hold, the window, its title and every
// button lie inside the area.
#pragma once

#include "base/cstring.h"
#include "dialogs/interactive_message_content.h"

class V2ORInstanceGlobalData;

struct MessageWindowFit {
    int width = 0;           // the content's width (the window is wider by its paddings)
    int offsetX = 0;         // from the area's right edge
    int offsetY = 0;         // from the area's bottom edge
    int mostHeight = 0;      // of the window; 0: no bound (the area has no size yet)
    CString title;           // on one line
    CString labels[InteractiveMessageContent::kMaxButtons];
};

// The window wants `preferred` pixels of width and needs at least `least` (both without
// its paddings) for buttons of their least width; the area is `areaWidth` x `areaHeight`
// (0 or 1: not laid out yet, no bound). It keeps its offsets (150 from the right, 24 from
// the bottom) and narrows down to `least` where the area has room for them, then gives up
// the right offset before it narrows further. The title is cut to one line of the width
// in its bold font; the captions of `count` buttons are cut so that the row fits the
// width, in the context's style as the window's builder leaves it for the row.
MessageWindowFit FitMessageWindow(V2ORInstanceGlobalData* context, const CString& title, const CString* labels,
                                  int count, int preferred, int least, int areaWidth, int areaHeight);
