// Toolkit::Point, a point in window or screen pixels. It has the layout of the Win32
// POINT, so a CPoint is made from it directly (CPoint's POINT constructor).
#pragma once

#include "base/cpoint.h"

namespace Toolkit {

struct Point : tagPOINT {
    Point() : tagPOINT{0, 0} {}
    Point(int initX, int initY) : tagPOINT{initX, initY} {}

    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

}  // namespace Toolkit
