// The images that more than one part of the toolbar makes, made the one way. The caller
// owns what it gets. GUI thread only.
#pragma once

#include "widgets/v2or_image.h"

// The built-in image `id` at its own size, greyed when asked.
inline V2ORImage* NewToolbarImage(V2ORInstanceGlobalData* data, unsigned id, bool grey = false)
{
    return new V2ORImage(data, id, grey, 0, 0);
}

// The frame behind a small button while it is hovered or pushed (the help button, the
// quick links' menu button): three parts, left, middle and right, 50 x 50.
inline V2ORImage* NewHoverFrameImage(V2ORInstanceGlobalData* data)
{
    constexpr unsigned kLeft = 270, kMiddle = 271, kRight = 272;
    constexpr int kSize = 50;
    return new V2ORImage(data, kLeft, kMiddle, kRight, kSize, kSize, false);
}
