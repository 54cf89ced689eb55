/*
 * Defines the output interface's defaulted virtual destructor out of line.
 */
#include "toolbar/toolbar_handler_output.h"

IToolbarHandlerOutputInterface::~IToolbarHandlerOutputInterface() = default;
