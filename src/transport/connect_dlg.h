// CConnectDlg: what the connection context and the session need of the connecting
// dialog. The dialog of the GUI layers derives from it and is installed in the context
// by the controller; the context owns it and deletes it through the virtual destructor.
// Every operation has a harmless body, so a caller never needs to know whether a real
// dialog exists: a bare CConnectDlg has no stage icons, is never shown and answers as a
// closed dialog on the disconnected page. Operations run on the GUI thread, except
// where a comment names the session thread.
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

class CConnectDlg {
public:
    // The page the dialog shows.
    enum State : int {
        STATE_CONFIRM = 0,       // the connect options, with OK and Cancel
        STATE_CONNECTING = 1,    // the stages of the connection and Cancel
        STATE_READY = 2,         // the ready text and Continue
        STATE_DISCONNECTED = 3,  // the disconnected status and Close
    };

    // The mark of one connection stage.
    enum TaskStatus : int {
        TASK_PENDING = 0,
        TASK_PENDING_RESET = 1,  // pending; the dialog also resets its current text colour
        TASK_FIRST_MARK = 2,
        TASK_SECOND_MARK = 3,
    };

    virtual ~CConnectDlg();

    // The number of stage icon types; callers address the last two as GetIconNum() - 2
    // and GetIconNum() - 1. Session thread too.
    virtual int GetIconNum() { return 0; }
    // One line of the connection log; a dialog without a log sends it to the debug log.
    virtual void Write(CString line);
    // Marks a stage (types 0 network, 1 encryption, 3 identity, 4 printer; others are
    // ignored): flag 0 pending, flag with flag2 0 the first mark, both the second.
    // Session thread too, as are the four operations after it.
    virtual void SetIconState(DWORD type, int flag, int flag2)
    {
        (void)type;
        (void)flag;
        (void)flag2;
    }
    virtual void GrayAllIcons() {}
    virtual void UpdateIcons() {}
    virtual void SetCaption(CString caption) { (void)caption; }
    virtual void SetTitle(CString title) { (void)title; }
    virtual void SetSubtitle(CString subtitle) { (void)subtitle; }
    // Non-zero opens the dialog, 0 closes it.
    virtual void Show(int show) { (void)show; }
    // The dialog's window, opaque to the layers below; null: none.
    virtual void* GetWindow() { return nullptr; }
    virtual void DestroyWindows() {}
    // Whether the dialog is shown.
    virtual int IsVisible() { return 0; }
    virtual void ResizeParent() {}
    virtual void SetButtonText(CString text) { (void)text; }
    virtual void SetShowDetailsText(CString showText, CString hideText)
    {
        (void)showText;
        (void)hideText;
    }
    virtual int GetShowDetails() { return 0; }
    virtual void SetShowDetails(int show) { (void)show; }
    virtual void SetAutoCloseText(CString text) { (void)text; }
    // Whether the auto-close box is ticked. The session thread reads it directly, so a
    // dialog answers it without GTK work.
    virtual int GetAutoClose() { return 0; }
    virtual void SetAutoClose(int autoClose) { (void)autoClose; }
    virtual void CanvasCreated() {}
    virtual void CanvasWillCreate() {}
    virtual void GoToFullscreenMode() {}
    virtual void GoToWindowedMode() {}
    // Non-zero: the stages page; 0: the confirmation page.
    virtual void SetMode(int mode) { (void)mode; }
    // The connect options of the confirmation page.
    virtual void SetPrinterText(CString text) { (void)text; }
    virtual void SetClipboardText(CString text) { (void)text; }
    virtual void SetClipboard(int on) { (void)on; }
    virtual void SetRememberText(CString text) { (void)text; }
    virtual void SetRemember(int on) { (void)on; }
    virtual void SetPrinter(int on) { (void)on; }
    virtual void EnablePrinter(int on) { (void)on; }
    virtual int GetPrinter() { return 0; }
    virtual int GetClipboard() { return 0; }
    virtual int GetRemember() { return 0; }
    virtual void SetSuccessText(CString text) { (void)text; }
    virtual void SetState(State state) { (void)state; }
    // A bare dialog is on the disconnected page.
    virtual State GetState() { return STATE_DISCONNECTED; }
    virtual void SetMachineName(CString name) { (void)name; }
    virtual void EnableIdentify(int on) { (void)on; }
    // Whether the dialog's window is open.
    virtual bool IsOpen() { return false; }
};
