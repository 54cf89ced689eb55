// The stand-in controller: what the plug-in's controller is to a session, without a
// browser. It is the connection context (page parameters from the command line), keeps
// the session's parameters, and is the listener of the session's messages on the GUI
// thread (the program's main thread, running the GLib loop). Every message it handles
// becomes one line "STANDIN <handler> <text>" on standard output. The session id is
// never printed.
#pragma once

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "session/input/ctrl_alt_flags.h"
#include "session/canvas/kmc_canvas_wnd.h"
#include "session/task/rc_task.h"
#include "session/render/render_canvas.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "session/toolbar_slot.h"
#include "toolkit/clipboard.h"
#include "toolkit/messages/message_listener.h"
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
    // Deletes the session (Kill first); embedded, prints "STANDIN session stopped
    // kill=<ms>ms", how long the Kill took. GUI thread.
    void StopSession();
    // The instance goes (GUI thread): the controller stops, the session is deleted and
    // the canvas window destroyed, before the main window goes.
    void CloseDisplay();
    // The toolbar's zoom commands (GUI thread): a percentage (auto zoom off), auto zoom
    // on or off. Each prints "STANDIN zoom <percent> auto <0|1>" (nothing without a
    // picture).
    void ChangeZoom(int percent);
    void SetAutoZoom(bool on);
    // The toolbar's full-screen button (GUI thread); pushed, input is captured as the
    // controller does when it enters full screen.
    void SetFullscreen(bool on);
    // Embedded (GUI thread): "STANDIN layout margins=X,Y scroll=X,Y page=W,H bars=H,V
    // zoom=P shown=0|1": the centring margins, the scroll offsets, the bars' page sizes
    // and whether each bar shows, the zoom, and whether the picture is shown.
    void PrintLayout();
    // The toolbar's clipboard-sync tick (GUI thread): ticked tells the host and asks for
    // its clipboard wish again; cleared tells the host and sends nothing more until the
    // host asks again.
    void SyncClipboard(bool ticked);
    // The toolbar's other commands (GUI thread), as the controller runs them: network
    // speed (0 automatic, 1 fast, 2 slow), colour quality, a resolution, the two mode
    // toggles, Ctrl-Alt-Del, a chat line (UTF-8), an on-the-fly item, and the thin
    // magnifier on or off (then "STANDIN magnifier <mode>").
    void LinkSpeed(int mode);
    void Quality(int mode);
    void Resolution(DWORD width, DWORD height, DWORD bits, int mode);
    void WhiteBoard();
    void LaserPointer();
    void CtrlAltDel();
    void Chat(const std::string& text);
    void OnTheFly(DWORD id, DWORD value);
    void Magnifier(bool on);
    // The user pressed the button of that value in the host's message box (GUI thread).
    void AnswerNotice(int id, int value);
    // The user keeps the session that the host warned is idle (GUI thread).
    void Postpone();
    // The plug-in lost the keyboard focus (GUI thread).
    void Blur();

    // ---- ISessionController ----
    SessionParameters& GetSessionParameters() override { return m_parameters; }
    CKMContext* GetContext() override { return this; }
    Toolkit::MessageListener* GetSessionListener() override { return this; }
    // Embedded, the toolbar exists from the main window's creation on.
    ISessionToolbar* GetToolbar() override { return m_toolbarSlot.Get(); }
    // Without a main window there is no toolbar to wait for.
    ISessionToolbar* WaitForToolbar(DWORD timeoutMs) override
    {
        return m_bEmbedded ? m_toolbarSlot.Wait(timeoutMs) : nullptr;
    }
    bool IsRunning() override { return m_bRunning.load(); }
    // Embedded, the session draws on the canvas window; otherwise, with a screen file,
    // on a headless canvas.
    IRenderCanvas* GetRenderCanvas() override
    {
        if (m_bEmbedded)
            return &m_canvasWnd;
        return m_screenPath.empty() ? nullptr : &m_canvas;
    }

    // Before the session starts: the remote screen goes to this PNG file at the end. With
    // a file or embedded, a summary line "STANDIN screen frames=N seconds=S fps=F
    // bytes=B" is printed at the end (a frame ends with the host's packet 201).
    void SetScreenOutput(std::string path) { m_screenPath = std::move(path); }
    // Writes the screen file and the summary (GUI thread, the session ended or killed).
    void WriteScreen();
    // The connect-option ticks of the command line (--connect-settings).
    void On_WM_CONNECTINGDLG_GETSETTINGS(UINT message, int* settings, long reserved, int* result) override;
    void SetConnectSettings(int settings) { m_nConnectSettings = settings; }
    int IsCtrlAltUp(unsigned vk, int down) override { return m_ctrlAlt.IsCtrlAltUp(vk, down); }
    void ClearCtrlAltFlags() override { m_ctrlAlt.Clear(); }
    // The stand-in has no chat: its input never has the focus.
    bool HasChatFocus() override { return false; }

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
    bool onCreateToolbar() override;
    bool onUpdateToolbar(int resolutionIndex, int depthIndex) override;
    bool onSwitchFullscreen(bool fullscreen) override;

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
    // The headless canvas's cursor: "STANDIN SetCursor WxH hot X,Y sum S" (S a digest of
    // its RGBA pixels) or "STANDIN SetCursor none".
    bool onSetCursor() override;
    // The host's notices and lists (standin_notices.cpp). A notice record is the
    // stand-in's once printed, and deleted.
    bool onSendNotification(NotificationBase* record) override;
    bool onIddleImminent(DWORD seconds) override;
    bool onPermission(int permission) override;
    bool onOnTheFlyUpdateItem(CRCOnTheFlyItem* item) override;
    bool onToolbarRemoveMonitors() override;
    bool onToolbarAddMonitor(const wchar_t* name, long long key) override;
    bool onToolbarCheckMonitor(DWORD index, bool checked) override;
    bool onToolbarRemoveAllTerminalServers() override;
    bool onToolbarAddTerminalServer(const wchar_t* text, LONG id) override;

private:
    // A canvas with no window: always open, running and in focus, at no size (so the
    // picture stays at 100 percent).
    class HeadlessCanvas : public IRenderCanvas {
    public:
        Toolkit::Window* GetCanvasWindow() override { return nullptr; }
        void SetRenderer(std::shared_ptr<CImageRenderer>) override {}
        void GetClientRect(Toolkit::Rect* rect) override;
        void UpdateBmp(int, int, int, int) override {}
        void InvalidateCanvas() override {}
        void UpdateSize() override {}
        void EnableCanvas() override {}
        void SetOutOfMemory() override;
        void SetZoomOutOfMemory() override;
        bool IsUnfocused() override { return false; }
        bool IsOpen() override { return true; }
        bool IsSessionRunning() override { return true; }
        bool IsToolbarInFullscreen() override { return false; }
        void DisableMagnifiers() override {}
        Toolkit::MessageListener* GetCanvasListener() override { return listener; }

        Toolkit::MessageListener* listener = nullptr;
    };

    // The stand-in's toolbar: no window, only the full-screen button's state.
    class StandinToolbar : public ISessionToolbar {
    public:
        bool IsInFullscreenMode() override { return m_bFullscreen.load(); }
        bool ShowFullScreenTip() override { return false; }
        void SetPermission(int) override {}
        void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem*) override {}
        void CheckTS(int, bool) override {}
        void RemoveChat() override {}
        void SetFullscreen(bool on) { m_bFullscreen = on; }

    private:
        std::atomic<bool> m_bFullscreen{false};
    };

    static gboolean ConfirmOptions(gpointer controller);
    // The canvas may take input: the connecting dialog is hidden or ready.
    void EnableCanvas();
    void PrintZoom();
    // The dispatcher's steps (session thread): the trace, and the screen's figures.
    void OnPacketStep(const PacketTraceEvent& step);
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
    std::string m_screenPath;
    HeadlessCanvas m_canvas;
    std::atomic<bool> m_bRunning{true};
    StandinToolbar m_toolbar;
    ToolbarSlot m_toolbarSlot;
    Toolkit::MainWindow* m_pMainWindow = nullptr;  // embedded: the plug-in's main window
    // Embedded: the canvas window on the main window (GUI thread, but for the
    // session's IRenderCanvas calls).
    CKMCCanvasWnd m_canvasWnd{this};
    CtrlAltFlags m_ctrlAlt;
    // Frames (201 packets), packet bytes, and the monotonic times of the first screen
    // packet and of the last frame's end, in ms (session thread; read at the end).
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_firstMs{0};
    // The canvas's paints when the first screen came.
    std::atomic<uint64_t> m_paintedBefore{0};
    std::atomic<uint64_t> m_lastMs{0};
};
