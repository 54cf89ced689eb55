/*
 * Builds the GTK half from the parent, text and flags at construction, and deletes it at
 * destruction.
 */
#include "toolkit/windows/notification.h"

#include "toolkit/gtk/notification_private.h"

namespace Toolkit {

Notification::Notification(Window* parent, const wchar_t* text, unsigned int flags)
    : m_pImpl(new NotificationPrivate(parent, text, flags))
{
}

Notification::~Notification()
{
    delete m_pImpl;
}

}  // namespace Toolkit
