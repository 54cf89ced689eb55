// INotificationCookieStore: where the notification handler keeps its don't-show ticks
// across sessions, a global cookie of the product's client options. The controller
// implements it over its session's GetGlobalCookie and SetGlobalCookie. GUI thread.
#pragma once

#include "base/cstring.h"

class INotificationCookieStore {
public:
    virtual ~INotificationCookieStore();
    // The value stored under `name` (the global options, else the host's); false when
    // there is none.
    virtual bool GetGlobalCookie(const CString& name, CString& value) = 0;
    // Stores `value` under `name` in the global options.
    virtual void SetGlobalCookie(const CString& name, const CString& value) = 0;
};
