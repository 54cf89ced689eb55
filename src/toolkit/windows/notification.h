// Toolkit::Notification: a notice of a text on a window. In this system it shows and
// keeps nothing (the scroll window builds one and deletes it at once).
#pragma once

namespace Toolkit {

class NotificationPrivate;
class Window;

class Notification {
public:
    Notification(Window* parent, const wchar_t* text, unsigned int flags);
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

private:
    NotificationPrivate* m_pImpl;
};

}  // namespace Toolkit
