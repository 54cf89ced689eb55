/*
 * Owns a CursorPrivate built from the bitmap and its hot spot, and deletes it when destroyed.
 */
#include "toolkit/cursor.h"

#include "toolkit/gtk/cursor_private.h"

namespace Toolkit {

Cursor::Cursor(Bitmap* bitmap, int xHot, int yHot) : m_pImpl(new CursorPrivate(bitmap, xHot, yHot))
{
}

Cursor::~Cursor()
{
    delete m_pImpl;
    m_pImpl = nullptr;
}

}  // namespace Toolkit
