// Toolkit::BitmapPrivate, the GTK half of Toolkit::Bitmap: one GDK-Pixbuf buffer (one
// reference), or none when it could not be made. An Xrgb bitmap keeps its words in a
// 4-channel buffer whose bytes are not RGBA: it is never drawn as a pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "toolkit/bitmap.h"
#include "toolkit/color.h"
#include "toolkit/rect.h"

namespace Toolkit {

class BitmapPrivate {
public:
    BitmapPrivate(int width, int height, int bpp);
    BitmapPrivate(int width, int height, PixelFormat format);
    explicit BitmapPrivate(const char* const* xpm);
    explicit BitmapPrivate(int id);
    ~BitmapPrivate();
    BitmapPrivate(const BitmapPrivate&) = delete;
    BitmapPrivate& operator=(const BitmapPrivate&) = delete;

    unsigned char* getPointer();
    void releasePointer() {}
    void lock() {}
    void unlock() {}
    void getRect(Rect* rect) const;
    Color getPixel(int x, int y) const;
    PixelFormat getFormat() const;
    // Without a buffer the sizes are 0.
    int getBytesPerPixel() const;
    int getBytesPerLine() const;
    int getWidth() const;
    int getHeight() const;
    void addAlphaChannel();

    // The buffer, for blits and cursors (null without one).
    operator GdkPixbuf*() const { return m_pBuf; }

private:
    GdkPixbuf* m_pBuf = nullptr;
    bool m_bXrgb = false;
};

}  // namespace Toolkit
