/*
 * Defines the interface's defaulted virtual destructor out of line.
 */
#include "toolbar/toolbar_handler_input.h"

IToolbarHandlerInputInterface::~IToolbarHandlerInputInterface() = default;
