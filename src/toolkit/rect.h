// Toolkit::Rect, a rectangle in window or screen pixels.
#pragma once

namespace Toolkit {

// Right and bottom are exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

}  // namespace Toolkit
