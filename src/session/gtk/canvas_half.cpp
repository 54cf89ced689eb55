#include "session/canvas/canvas_half.h"

#include "toolkit/gtk/scroll_window_private.h"

// Makes a toolkit scroll window with no parent for the canvas half.
Toolkit::ScrollWindowPrivate* NewCanvasHalf()
{
    return new Toolkit::ScrollWindowPrivate(nullptr);
}
