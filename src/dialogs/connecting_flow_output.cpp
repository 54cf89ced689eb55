/*
 * Defines out of line the virtual destructor that the connecting dialog's output interface
 * declares.
 */
#include "dialogs/connecting_flow_output.h"

IConnectingFlowOutputInterface::~IConnectingFlowOutputInterface() = default;
