#include "dialogs/gtk/v2or_connecting_flow_private.h"

#include "dialogs/v2or_connecting_flow.h"

void V2ORConnectingFlowPrivate::SetIconState(DWORD type, int flag, int flag2)
{
    m_pFlow->_SetIconState(type, flag, flag2);
}

bool V2ORConnectingFlowPrivate::Write(CString line)
{
    return m_pFlow->_Write(line);
}

bool V2ORConnectingFlowPrivate::IsOpen()
{
    return m_pFlow->_IsOpen();
}
