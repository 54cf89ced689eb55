/*
 * Every cursor owns a private object, made by its constructor and deleted by its destructor; the
 * widget constructor only delegates to the default one, so the widget is not used. Each call to
 * get makes a new cursor on the heap, and the four metrics are read from the private object.
 */
#include "widgets/v2or_mouse_cursor.h"

#include "widgets/gtk/v2or_mouse_cursor_private.h"

V2ORMouseCursor::V2ORMouseCursor() : m_pImpl(new V2ORMouseCursorPrivate)
{
}

V2ORMouseCursor::V2ORMouseCursor(GtkWidget*) : V2ORMouseCursor()
{
}

V2ORMouseCursor::~V2ORMouseCursor()
{
    delete m_pImpl;
}

V2ORMouseCursor* V2ORMouseCursor::get(GtkWidget* widget)
{
    return new V2ORMouseCursor(widget);
}

int V2ORMouseCursor::getHotspotX() const
{
    return m_pImpl->getHotspotX();
}

int V2ORMouseCursor::getHotspotY() const
{
    return m_pImpl->getHotspotY();
}

int V2ORMouseCursor::getWidth() const
{
    return m_pImpl->getWidth();
}

int V2ORMouseCursor::getHeight() const
{
    return m_pImpl->getHeight();
}
