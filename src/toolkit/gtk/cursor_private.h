// Toolkit::CursorPrivate, the GTK half of Toolkit::Cursor: the hot spot, the size and
// an owned copy of the source bitmap's pixel buffer (null when the bitmap had none).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace Toolkit {

class Bitmap;

class CursorPrivate {
public:
    CursorPrivate(Bitmap* bitmap, int xHot, int yHot);
    ~CursorPrivate();
    CursorPrivate(const CursorPrivate&) = delete;
    CursorPrivate& operator=(const CursorPrivate&) = delete;

    GdkPixbuf* getBitmap() const { return m_pBuf; }
    int getXHot() const { return m_xHot; }
    int getYHot() const { return m_yHot; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    int m_xHot;
    int m_yHot;
    int m_width;
    int m_height;
    GdkPixbuf* m_pBuf;
};

}  // namespace Toolkit
