// ZARUVerOziv: the controller of one remote-control session, inside every
// remote-control instance (KMRemoteControlMoz derives from it and supplies its platform
// hooks). It is the session's connection context (CKMContext, its first base) and the
// listener of the instance's windows and the session's messages; it keeps the page
// parameters that the session reads (SessionParameters) and those that neither the
// context nor the session keeps.
//
// The session's lifecycle (the canvas, the session, the toolbar and the dialog, made at
// the main window's creation and ended by Stop), its message handlers, the toolbar's
// commands and the dialog's answers build on this class; until they come, Stop has
// nothing to end.
//
// GUI thread, except where an operation says otherwise.
#pragma once

#include <string>

#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "session/handshake/session_parameters.h"
#include "toolkit/messages/message_listener.h"
#include "transport/kmc_context.h"

class BrowserPluginArea;

class ZARUVerOziv : public CKMContext, public Toolkit::MessageListener {
public:
    ZARUVerOziv();
    ~ZARUVerOziv() override;
    ZARUVerOziv(const ZARUVerOziv&) = delete;
    ZARUVerOziv& operator=(const ZARUVerOziv&) = delete;

    // ---- Supplied by the plug-in instance ----

    // The plug-in area, bound again to the instance's current main window; its widget is
    // the parent of every window the controller makes.
    virtual BrowserPluginArea* GetHWND() = 0;
    // After a port or host parameter: an unset port or host takes the page's own.
    virtual void ValidateHTTPPort() {}
    virtual void ValidateHTTPHost() {}
    // Opens the address in a new browser window (the instance checks it).
    virtual void OpenUrlInNewBrowser(const wchar_t*) {}
    // SetLocation, the context's hook, is the instance's too: it navigates the page.

    // Ends everything the controller made; a second call finds nothing. The instance
    // calls it before it is destroyed.
    void Stop();
    // The browser activated the plug-in; no effect.
    void OnActivate(int) {}

    // ---- Listener ----

    // An address for the page's own frame: SetLocation(url, "_self", "").
    bool onSetLocation(const wchar_t* url) override;

    // ---- Page parameters ----

    // What the session reads (the page fills it before the session starts).
    SessionParameters& GetSessionParameters() { return m_sessionParameters; }

    // A host parameter (bughost, http.host) was given: only then a session starts.
    int m_bHostGiven = 0;
    // The loopback test's three addresses, as the page gives them (UTF-8).
    std::string m_szIPHostPublic;
    std::string m_szIPHostPrivate;
    std::string m_szIPClientPublic;
    // The view value of the loopback page's address.
    CString m_strRCViewOnly;
    // Kept as the page gives them; nothing reads them.
    DWORD m_nMMCid2 = 0;
    int m_bNewWindow = 0;
    int m_bEndFullScreenUnfocused = 0;
    int m_bDontReactOnDifferentMon = 0;

protected:
    SessionParameters m_sessionParameters;
};
