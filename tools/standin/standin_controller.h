// The stand-in controller: what the plug-in's controller is to a session, without a
// browser. It is the connection context (page parameters from the command line), keeps
// the session's parameters, and is the listener of the session's messages on the GUI
// thread (the program's main thread, running the GLib loop). Every message it handles
// becomes one line "STANDIN <handler> <text>" on standard output. The session id is
// never printed.
#pragma once

#include <glib.h>

#include <atomic>
#include <string>

#include "session/rc_task.h"
#include "session/session_controller.h"
#include "toolkit/clipboard.h"
#include "toolkit/message_listener.h"
#include "transport/kmc_context.h"

class StandinController : public CKMContext,
                          public ISessionController,
                          public Toolkit::MessageListener,
                          public CClipboard::IClipboardChangeObserver {
public:
    // loop: quit when the session has ended, unless the controller has a main window
    // (embedded: the page stays). askForOptions: the connecting dialog first asks for the
    // connect options unless they are stored for this host (the stand-in's user confirms
    // the ticks of SetConnectSettings at once). tracePackets: print
    // what the session's packet dispatcher does.
    StandinController(GMainLoop* loop, bool askForOptions, bool embedded = false, bool tracePackets = false);
    ~StandinController() override;

    // Creates the session and calls its Create, as the controller does when its main
    // window comes up. GUI thread.
    void StartSession();
    // Deletes the session (Kill first). GUI thread.
    void StopSession();
    // The toolbar's clipboard-sync tick (GUI thread): ticked tells the host and asks for
    // its clipboard wish again; cleared tells the host and sends nothing more until the
    // host asks again.
    void SyncClipboard(bool ticked);

    // ---- ISessionController ----
    SessionParameters& GetSessionParameters() override { return m_parameters; }
    CKMContext* GetContext() override { return this; }
    Toolkit::MessageListener* GetSessionListener() override { return this; }
    ISessionToolbar* GetToolbar() override { return nullptr; }
    // The connect-option ticks of the command line (--connect-settings).
    void On_WM_CONNECTINGDLG_GETSETTINGS(UINT message, int* settings, long reserved, int* result) override;
    void SetConnectSettings(int settings) { m_nConnectSettings = settings; }

    // ---- The local clipboard (observed while a display is open) ----
    // GUI thread: another program changed the clipboard; the session sends it.
    void ClipboardChanged() override;

    // ---- The connection context's log goes to the session's log ----
    void ConnLog(const wchar_t* text) override;
    void ConnErrorLog(const wchar_t* text) override;

    // ---- The main window (embedded): its creation starts the session ----
    bool onCreateMainWindow(Toolkit::MainWindow* mainWindow, int width, int height) override;
    bool onResizeMainWindow(int x, int y, int width, int height, bool) override;
    bool onDestroyMainWindow() override;

    // ---- The session's messages ----
    bool onConnectingDialogCreate(CConnectDlg** dialog) override;
    bool onConnectingDialogStartup() override;
    bool onConnectingDialogWriteLog(const wchar_t* text) override;
    bool onConnectingDialogSetTitle(const wchar_t* title) override;
    bool onConnectingDialogSetCaption(const wchar_t* caption) override;
    bool onConnectingDialogSetButtonText(const wchar_t* text) override;
    bool onConnectingDialogSetState(CConnectDlg::State state) override;
    bool onConnectingDialogHide() override;
    bool onConnectingDialogDisconnected() override;
    bool onWarnParent() override;
    bool onConnectingDialogDestroyWindows() override;

private:
    static gboolean ConfirmOptions(gpointer controller);
    void Print(const char* handler, const std::string& text = std::string());

    SessionParameters m_parameters;
    GMainLoop* m_pLoop;
    bool m_bAskForOptions;
    bool m_bEmbedded;
    // The connecting dialog's ticks: bit 0 printer, 1 clipboard, 2 remember.
    int m_nConnectSettings = 7;
    bool m_bTracePackets;
    bool m_bObservesClipboard = false;
    // Owned; read by the connection's threads (their log lines), so atomic.
    std::atomic<CRCTask*> m_pTask{nullptr};
};
