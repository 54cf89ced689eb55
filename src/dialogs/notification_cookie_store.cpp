/*
 * Defines the cookie store interface's virtual destructor out of line.
 */
#include "dialogs/notification_cookie_store.h"

INotificationCookieStore::~INotificationCookieStore() = default;
