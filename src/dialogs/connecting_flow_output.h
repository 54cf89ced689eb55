// IConnectingFlowOutputInterface: how the connecting dialog reports the user's choices to
// its owner, the controller. Each report carries the dialog's page (a CConnectDlg::State)
// at the time. GUI thread.
#pragma once

class IConnectingFlowOutputInterface {
public:
    // A connect option of the confirmation page was ticked or cleared.
    virtual void ConnectionOptionsChange(int elementId, bool ticked) = 0;
    // Cancel was pressed outside the confirmation page; the connection is cancelled.
    virtual void OnCancel(int state) = 0;
    // OK was released (the connection has been started), or Continue was.
    virtual void OnContinue(int state) = 0;
    // The details pane was opened or closed.
    virtual void OnShowDetails(int state) = 0;
    // Close was released, or Cancel pressed on the confirmation page.
    virtual void OnClose(int state) = 0;
    // The dialog was shown, or hidden on any page but the disconnected one.
    virtual void OnShow(bool shown) = 0;
    virtual ~IConnectingFlowOutputInterface();
};
