/*
 * Gives the interface its defaulted destructor, defined out of line.
 */
#include "dialogs/connecting_flow_input.h"

IConnectingFlowInputInterface::~IConnectingFlowInputInterface() = default;
