/*
 * Gives the base dialog its out-of-line destructor and its debug-log Write.
 */
#include "transport/connect_dlg.h"

#include "platform/system/debug_output.h"

CConnectDlg::~CConnectDlg() = default;

void CConnectDlg::Write(CString line)
{
    OutputDebugStringW(line.GetString());
}
