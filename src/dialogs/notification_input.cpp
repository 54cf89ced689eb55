/*
 * Defines the input interface's virtual destructor out of line, defaulted.
 */
#include "dialogs/notification_input.h"

INotificationInputInterface::~INotificationInputInterface() = default;
