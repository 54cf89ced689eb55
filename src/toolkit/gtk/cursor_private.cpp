/*
 * Keeps a cursor's hot spot, its size and an owned copy of the bitmap's pixel buffer, which the
 * destructor unreferences.
 */
#include "toolkit/gtk/cursor_private.h"

#include "toolkit/bitmap.h"
#include "toolkit/gtk/bitmap_private.h"

namespace Toolkit {

CursorPrivate::CursorPrivate(Bitmap* bitmap, int xHot, int yHot)
    : m_xHot(xHot),
      m_yHot(yHot),
      m_width(bitmap ? bitmap->getWidth() : 0),
      m_height(bitmap ? bitmap->getHeight() : 0),
      m_pBuf(nullptr)
{
    // No bitmap, or a bitmap without a buffer, leaves the copy null.
    GdkPixbuf* source = bitmap ? static_cast<GdkPixbuf*>(*bitmap->get()) : nullptr;
    if (source)
        m_pBuf = gdk_pixbuf_copy(source);
}

CursorPrivate::~CursorPrivate()
{
    if (m_pBuf)
        g_object_unref(m_pBuf);
}

}  // namespace Toolkit
