// CConnectDlg: what the connection context and the session need of the connecting
// dialog. The dialog of the GUI layers derives from it and is installed in the context
// by the controller; the context owns it and deletes it through the virtual destructor.
// The defaults do nothing (a dialog without stage icons that is never shown).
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

    virtual ~CConnectDlg() = default;

    // The number of stage icons; the last two are success and failure.
    virtual DWORD GetIconNum() { return 0; }
    // shown 0 hides the icon; lit 1 marks its stage as reached.
    virtual void SetIconState(DWORD index, int shown, int lit)
    {
        (void)index;
        (void)shown;
        (void)lit;
    }
    virtual void GrayAllIcons() {}
    virtual void UpdateIcons() {}
    virtual void SetCaption(CString caption) { (void)caption; }
    virtual void SetTitle(CString title) { (void)title; }
    // Whether the dialog is shown.
    virtual int IsVisible() { return 0; }
    // Whether the auto-close box is ticked. The session thread reads it directly, so a
    // dialog answers it without GTK work.
    virtual int GetAutoClose() { return 0; }
};
