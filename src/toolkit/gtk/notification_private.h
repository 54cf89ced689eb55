// Toolkit::NotificationPrivate: the companion of a notice, which ignores its arguments.
#pragma once

namespace Toolkit {

class Window;

class NotificationPrivate {
public:
    NotificationPrivate(Window* /*parent*/, const wchar_t* /*text*/, unsigned int /*flags*/) {}
    virtual ~NotificationPrivate() = default;
    NotificationPrivate(const NotificationPrivate&) = delete;
    NotificationPrivate& operator=(const NotificationPrivate&) = delete;
};

}  // namespace Toolkit
