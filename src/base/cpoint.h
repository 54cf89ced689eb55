// CPoint: an integer point in the layout of the Win32 POINT, for window and screen
// coordinates.
#pragma once

#include "platform/system/win_types.h"

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE;

class CPoint : public tagPOINT {
public:
    CPoint() : tagPOINT{0, 0} {}
    CPoint(int initX, int initY) : tagPOINT{initX, initY} {}
    CPoint(tagPOINT point) : tagPOINT(point) {}
    CPoint(tagSIZE size) : tagPOINT{size.cx, size.cy} {}
    // The packed form of window messages: x in the low 16 bits, y in the high 16 bits,
    // each a signed 16-bit value.
    explicit CPoint(DWORD packed)
        : tagPOINT{static_cast<SHORT>(packed & 0xFFFF), static_cast<SHORT>((packed >> 16) & 0xFFFF)}
    {
    }

    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};
static_assert(sizeof(CPoint) == 8, "the Win32 POINT layout");
