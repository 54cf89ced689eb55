// Toolkit::Rect, a rectangle in window or screen pixels.
#pragma once

namespace Toolkit {

// Right and bottom are exclusive. Empty unless left < right and top < bottom.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool isEmpty() const { return !(left < right && top < bottom); }
    int width() const { return right - left; }
    int height() const { return bottom - top; }

    void translate(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }

    // Grows this rect to the union with the other. A null other changes nothing; an empty
    // rect adds nothing, and two empty rects give (0, 0, 0, 0).
    void add(const Rect* other)
    {
        if (!other)
            return;
        if (other->isEmpty()) {
            if (isEmpty())
                *this = Rect{};
            return;
        }
        if (isEmpty()) {
            *this = *other;
            return;
        }
        left = other->left < left ? other->left : left;
        top = other->top < top ? other->top : top;
        right = other->right > right ? other->right : right;
        bottom = other->bottom > bottom ? other->bottom : bottom;
    }

    bool operator==(const Rect&) const = default;
};

}  // namespace Toolkit
