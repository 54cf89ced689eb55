// Toolkit::Cursor, a mouse-cursor image with a hot spot, made from a bitmap (a private
// copy of its pixels, so the bitmap may change or go afterwards) and applied to a window
// by Window::setCursor. Its GTK half CursorPrivate keeps the copy.
#pragma once

namespace Toolkit {

class Bitmap;
class CursorPrivate;

class Cursor {
public:
    Cursor(Bitmap* bitmap, int xHot, int yHot);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    CursorPrivate* get() const { return m_pImpl; }

private:
    CursorPrivate* m_pImpl;
};

}  // namespace Toolkit
