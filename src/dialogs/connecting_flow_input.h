// IConnectingFlowInputInterface: the connecting dialog as the controller and the
// connection code drive it. It keeps CConnectDlg's operations and answers, has five stage
// icon types (the last two, 3 and 4, are identity and printer), and adds bool overloads
// that do nothing (callers use the int forms) and the widget dialog's own operations.
// GUI thread, except the stage and auto-close operations that CConnectDlg names.
#pragma once

#include "transport/connect_dlg.h"

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;

class IConnectingFlowInputInterface : public CConnectDlg {
public:
    // The bool overloads below must not hide the int forms from callers that hold this
    // interface.
    using CConnectDlg::EnablePrinter;
    using CConnectDlg::SetAutoClose;
    using CConnectDlg::SetClipboard;
    using CConnectDlg::SetIconState;
    using CConnectDlg::SetMode;
    using CConnectDlg::SetPrinter;
    using CConnectDlg::SetRemember;
    using CConnectDlg::SetShowDetails;
    using CConnectDlg::Show;

    ~IConnectingFlowInputInterface() override;

    // Network, encryption, (unused), identity, printer.
    int GetIconNum() override { return 5; }

    void SetMode(int mode) override = 0;
    void SetClipboard(int on) override = 0;
    void SetRemember(int on) override = 0;
    void SetPrinter(int on) override = 0;
    void EnablePrinter(int on) override = 0;
    State GetState() override = 0;

    virtual void SetIconState(DWORD type, bool flag, bool flag2)
    {
        (void)type;
        (void)flag;
        (void)flag2;
    }
    virtual void Show(bool show) { (void)show; }
    virtual void SetShowDetails(bool show) { (void)show; }
    virtual void SetAutoClose(bool autoClose) { (void)autoClose; }
    virtual void SetMode(bool mode) { (void)mode; }
    virtual void SetClipboard(bool on) { (void)on; }
    virtual void SetRemember(bool on) { (void)on; }
    virtual void SetPrinter(bool on) { (void)on; }
    virtual void EnablePrinter(bool on) { (void)on; }

    // Builds the dialog's window in parent (when parent is a window) on the given page;
    // a window built before goes first.
    virtual void Create(void* module, GtkWidget* parent, CString machineName, State state) = 0;
    // Redraws the window.
    virtual void Update(bool redraw) = 0;
    // Marks the stage item with that element id.
    virtual void SetTaskStatus(int elementId, TaskStatus status) = 0;
};
