// V2ORConnectingFlowPrivate, the connecting dialog's GTK half: it holds only the dialog
// and forwards three calls back to it (the dialog's window has a half of its own).
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

class V2ORConnectingFlow;

class V2ORConnectingFlowPrivate {
public:
    explicit V2ORConnectingFlowPrivate(V2ORConnectingFlow* flow) : m_pFlow(flow) {}

    void SetIconState(DWORD type, int flag, int flag2);
    bool Write(CString line);
    bool IsOpen();

private:
    V2ORConnectingFlow* m_pFlow;
};
