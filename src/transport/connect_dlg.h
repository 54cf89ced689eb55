// CConnectDlg: what the connection context needs of the connecting dialog. The dialog
// of the GUI layers derives from it and is installed in the context by the controller;
// the context owns it and deletes it through the virtual destructor. The defaults do
// nothing (a dialog without stage icons).
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

class CConnectDlg {
public:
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
};
