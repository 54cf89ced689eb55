/*
 * Defines the output interface's virtual destructor out of line, defaulted.
 */
#include "dialogs/notification_output.h"

INotificationOutputInterface::~INotificationOutputInterface() = default;
