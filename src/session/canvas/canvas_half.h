// The GTK half of the canvas window (a scroll window's), made where GTK is known.
#pragma once

namespace Toolkit {
class ScrollWindowPrivate;
}

Toolkit::ScrollWindowPrivate* NewCanvasHalf();
