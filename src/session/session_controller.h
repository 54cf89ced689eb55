// ISessionController: what the session uses of the controller that creates it (the
// plug-in layer implements it; a stand-in in tools/ and fakes in tests/ do too).
//
// The controller is the connection context of its plug-in instance and the listener of
// every message the session sends to the GUI thread. It outlives its session.
#pragma once

#include "platform/system/win_types.h"
#include "session/handshake/session_parameters.h"

class CKMContext;
class IRenderCanvas;
class ISessionToolbar;
namespace Toolkit {
class MessageListener;
}

class ISessionController {
public:
    virtual ~ISessionController() = default;

    // The page parameters (GUI thread; the session's constructor writes the user's
    // stored choices into them, the session thread only reads them).
    virtual SessionParameters& GetSessionParameters() = 0;
    // The connection context: catalogue texts, the connection, the dialog's stage icons.
    virtual CKMContext* GetContext() = 0;
    // Where the session's toolkit messages go.
    virtual Toolkit::MessageListener* GetSessionListener() = 0;
    // The toolbar, or null until the GUI thread has created it. The session thread asks
    // too (before it sends a toolbar message), so the controller keeps the pointer
    // atomically; the toolbar itself is used on the GUI thread only.
    virtual ISessionToolbar* GetToolbar() = 0;
    // The canvas that shows the remote screen, on which the session makes its screen
    // renderer; null: the session shows nothing (its screen packets are checked and
    // dropped). It outlives the session's renderer.
    virtual IRenderCanvas* GetRenderCanvas() { return nullptr; }
    // Session thread (the display's set-up): the toolbar once the GUI thread has made
    // it, waiting at most timeoutMs; null when there is none by then or the controller
    // is stopping. The default, for controllers that make no toolbar: GetToolbar now.
    virtual ISessionToolbar* WaitForToolbar(DWORD timeoutMs)
    {
        (void)timeoutMs;
        return GetToolbar();
    }
    // False once the controller is being stopped (its plug-in instance goes away).
    virtual bool IsRunning() { return true; }
    // GUI thread: a button press on the canvas closes the toolbar's popups.
    virtual void OnClickCanvas() {}
    // The connecting dialog's connect-option ticks (GUI thread): *settings gets bit 0
    // send the printer, bit 1 send the clipboard, bit 2 remember the choice; *result
    // is set to 1 when the controller answered. The first and third arguments are 0.
    virtual void On_WM_CONNECTINGDLG_GETSETTINGS(UINT message, int* settings, long reserved, int* result) = 0;

    // ---- Keyboard and pointer input ----

    // The Ctrl-Alt release test of every key event (GUI thread): 1 for the release of
    // Ctrl while Alt is held, or of Alt while Ctrl is held, with no other key between
    // (CtrlAltFlags holds the rule).
    virtual int IsCtrlAltUp(unsigned vk, int down) = 0;
    // Forgets held Ctrl and Alt keys: the session lost the keyboard focus (any thread).
    virtual void ClearCtrlAltFlags() = 0;
    // Whether the controller's chat input has the keyboard focus (then pointer moves do
    // not capture input).
    virtual bool HasChatFocus() { return false; }
    // The session released input; the controller holds no grab to give back.
    virtual void ReleaseInput() {}
};
