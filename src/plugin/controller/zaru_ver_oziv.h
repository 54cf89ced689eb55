// ZARUVerOziv: the controller of one remote-control session, inside every remote-control
// instance (KMRemoteControlMoz derives from it and supplies its platform hooks). It is
// the session's connection context (CKMContext, its first base), the listener of the
// instance's windows and of the session's messages, the observer of the local clipboard,
// the owner the toolbar, the connecting dialog and the notifications report to, and the
// session's controller (ISessionController): the session reaches it only through that
// interface.
//
// It keeps the page parameters that the session reads (SessionParameters) and those that
// neither the context nor the session keeps. When the instance's main window is created
// it starts the session (zaru_ver_oziv_session_start.cpp): unless the page named no host
// or the browser runs on the host computer itself (then the page goes to the loopback
// page), it makes the canvas, the session and the toolbar handler; Stop ends them again.
// The session's requests make and drive the connecting dialog
// (zaru_ver_oziv_dialog_messages.cpp) and build and update the toolbar
// (zaru_ver_oziv_toolbar_messages.cpp); the windows' events lay canvas and toolbar out
// and reach the canvas (zaru_ver_oziv_window_events.cpp). The toolbar's commands reach the
// session, the renderer, the registry and the browser (zaru_ver_oziv_toolbar_commands.cpp,
// full screen and the end of the session in zaru_ver_oziv_full_screen.cpp); the dialog's
// and the notification handler's answers are in zaru_ver_oziv_dialog_answers.cpp and
// zaru_ver_oziv_notifications.cpp.
//
// Threads: everything runs on the GUI thread, except what ISessionController lets the
// session thread call (WaitForToolbar, GetToolbar, IsRunning, HasChatFocus,
// ClearCtrlAltFlags) and the connection's log hooks (ConnLog, ConnErrorLog, ConnSSL),
// which any thread may call. What those read is atomic; the session pointer that ConnLog
// uses is cleared before the session goes, so a line that comes after Stop is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cstring.h"
#include "dialogs/connecting_flow_output.h"
#include "dialogs/notification_cookie_store.h"
#include "dialogs/notification_output.h"
#include "platform/system/win_types.h"
#include "session/canvas/kmc_canvas_wnd.h"
#include "session/handshake/session_parameters.h"
#include "session/input/ctrl_alt_flags.h"
#include "session/session_controller.h"
#include "session/toolbar_slot.h"
#include "toolbar/toolbar_handler_input.h"
#include "toolbar/toolbar_handler_output.h"
#include "toolkit/clipboard.h"
#include "toolkit/messages/message_listener.h"
#include "transport/kmc_context.h"

class BrowserPluginArea;
class CRCImageRenderer;
class CRCTask;
class IConnectingFlowInputInterface;
class NotificationBase;
class V2ORGlobalEventHandler;
class V2ORNotificationHandler;
typedef struct _GtkWidget GtkWidget;

class ZARUVerOziv : public CKMContext,
                    public Toolkit::MessageListener,
                    public CClipboard::IClipboardChangeObserver,
                    public IToolbarHandlerOutputInterface,
                    public IConnectingFlowOutputInterface,
                    public INotificationOutputInterface,
                    public INotificationCookieStore,
                    public ISessionController {
public:
    // Module name "DorAviv", the process's SSL set-up counted once, and the controller
    // observes the local clipboard. The listener is not active until a window holds it.
    ZARUVerOziv();
    // Stops the observation, then Stop, ReleaseInput and the SSL set-up's release; the
    // canvas and the context (with its dialog) go after.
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

    // ---- Lifecycle ----

    // Ends everything the controller made: the dialog's windows, the toolbar's, the
    // canvas, the session (which says goodbye to the host), the toolbar handler. Other
    // threads see the controller stopping first: a session thread waiting for the toolbar
    // gets none, one that tears its display down leaves the windows alone, and no worker
    // waits for this thread any more. A second call finds nothing. The instance calls it
    // before it is destroyed.
    void Stop();
    // The browser activated the plug-in; no effect.
    void OnActivate(int) {}

    // ---- The context's hooks ----

    // To the session's connection log (standard output, the log, the dialog's log);
    // nothing without a session. Any thread.
    void ConnLog(const wchar_t* text) override;
    void ConnErrorLog(const wchar_t* text) override;
    // The connection's cipher report is not shown.
    void ConnSSL(const wchar_t*, int, const wchar_t*, int, const wchar_t*, const wchar_t*) override {}
    // The dialog's Cancel: before the first connection step the attempt is dropped in the
    // background; later the dialog's auto-close tick is stored and the dialog hidden.
    void CancelConnect() override;
    // The dialog's options page was confirmed: the ticks are taken and the session starts.
    void StartConnect() override;

    // ---- ISessionController ----

    // What the session reads (the page fills it before the session starts).
    SessionParameters& GetSessionParameters() override { return m_sessionParameters; }
    CKMContext* GetContext() override { return this; }
    Toolkit::MessageListener* GetSessionListener() override { return this; }
    ISessionToolbar* GetToolbar() override { return m_toolbarSlot.Get(); }
    IRenderCanvas* GetRenderCanvas() override { return &m_wndCanvas; }
    // Session thread: the toolbar handler once the session start has made it; null on
    // time-out or once Stop has begun.
    ISessionToolbar* WaitForToolbar(DWORD timeoutMs) override { return m_toolbarSlot.Wait(timeoutMs); }
    bool IsRunning() override { return m_bAlive.load(); }
    // A press on the canvas closes the toolbar's popups (once the toolbar was built).
    void OnClickCanvas() override;
    // The dialog's option ticks: bit 0 printer, bit 1 clipboard, bit 2 remember; no
    // dialog, no bits. *result = 1.
    void On_WM_CONNECTINGDLG_GETSETTINGS(UINT message, int* settings, long reserved, int* result) override;
    int IsCtrlAltUp(unsigned vk, int down) override { return m_ctrlAlt.IsCtrlAltUp(vk, down); }
    void ClearCtrlAltFlags() override { m_ctrlAlt.Clear(); }
    bool HasChatFocus() override { return m_bChatFocus.load(); }
    // The controller holds no grab of its own.
    void ReleaseInput() override {}

    // ---- The local clipboard ----

    // Another program changed it: the session sends it when it should.
    void ClipboardChanged() override;

    // ---- Listener: the windows' events (GUI thread) ----

    // The session start (zaru_ver_oziv_session_start.cpp). True in every case.
    bool onCreateMainWindow(Toolkit::MainWindow* mainWindow, int width, int height) override;
    // Forgets that the main window exists; false.
    bool onDestroyMainWindow() override;
    // Lays the canvas out below the toolbar's band (over the whole area in full screen,
    // or while the toolbar is not built), has the session send its lists to a built
    // toolbar and redraws it, and lets the dialog follow. True when it did nothing (no
    // session was started), else false. Only the size is used.
    bool onResizeMainWindow(int x, int y, int width, int height, bool) override;
    // As onResizeMainWindow.
    bool onMove(int x, int y, int width, int height) override;
    // An address for the page's own frame: the instance's SetLocation(url, "_self", ""),
    // which checks it.
    bool onSetLocation(const wchar_t* url) override;
    // What the plug-in window reports goes to the session's canvas (the canvas hears its
    // own window itself); dropped while no session exists.
    bool onPaint(Toolkit::Rect* area) override;
    bool onMouseMove(int x, int y, DWORD buttons) override;
    // Buttons 1, 2 and 4 (left, right, middle); any other value does nothing.
    bool onMouseButtonDown(int x, int y, DWORD button) override;
    bool onMouseButtonUp(int x, int y, DWORD button) override;
    bool onKeyDown(unsigned int vk, unsigned int keyCode) override;
    bool onKeyUp(unsigned int vk, unsigned int keyCode) override;

    // ---- Listener: the session's requests ----
    // Requests for the dialog are dropped (with a log line) while there is none or once
    // the controller has stopped; requests for the toolbar while it is not built.

    // Makes the dialog (NewConnectingDialog) and hands it to the session; unless the
    // connect options are stored for this host, shows its options page and answers true
    // (the session then waits for StartConnect). Without a dialog the session starts at
    // once.
    bool onConnectingDialogCreate(CConnectDlg** dialog) override;
    // The progress page, then the resize nudge and the canvas's focus.
    bool onConnectingDialogStartup() override;
    bool onConnectingDialogDestroyWindows() override;
    bool onConnectingDialogWriteLog(const wchar_t* text) override;
    // The disconnected page, shown; IsDisconnectedState answers true from now on.
    bool onConnectingDialogDisconnected() override;
    bool onConnectingDialogSetTitle(const wchar_t* title) override;
    bool onConnectingDialogSetCaption(const wchar_t* caption) override;
    bool onConnectingDialogSetButtonText(const wchar_t* text) override;
    // The dialog's page between two resize nudges (each with the canvas's focus). Without
    // a dialog the ready page lets the canvas take input, as the dialog's hiding would.
    bool onConnectingDialogSetState(CConnectDlg::State state) override;
    // Hides the dialog; without one the canvas takes input.
    bool onConnectingDialogHide() override;

    // Builds the toolbar in the plug-in area, disabled, and lays the canvas out below it.
    bool onCreateToolbar() override;
    // The host's resolutions and depths (the session's lists), the zoom and the buttons.
    bool onUpdateToolbar(int resolutionIndex, int depthIndex) override;
    bool onToolbarCheckMonitor(DWORD index, bool checked) override;
    bool onToolbarRemoveMonitors() override;
    bool onToolbarAddMonitor(const wchar_t* name, long long key) override;
    bool onToolbarAddTerminalServer(const wchar_t* text, LONG id) override;
    bool onToolbarRemoveAllTerminalServers() override;
    bool onToolbarRemoveChat() override;
    // Presses or releases the toolbar's full-screen button; a dialog on its ready page is
    // hidden first.
    bool onSwitchFullscreen(bool fullscreen) override;
    bool onOnTheFlyUpdateItem(CRCOnTheFlyItem* item) override;
    bool onOnTheFlyUpdateItems(CRCOnTheFlyItem* const* items, size_t count) override;
    bool onPermission(int permission) override;
    // The host's message boxes and idle warning go to the notification handler (which
    // owns each record from here); dropped (the record freed) while there is none.
    bool onSendNotification(NotificationBase* notification) override;
    bool onIddleImminent(DWORD seconds) override;
    // The magnifier commands' own requests: the session switches, then tells the toolbar.
    bool onMagnifierThin() override;
    bool onMagnifierNone() override;

    // ---- Operations for the canvas and the toolbar ----

    // The canvas moved: the toolbar (once built) is drawn again. 1.
    int OnMove(UINT message, UINT wParam, int lParam, int& handled);
    // Gives the canvas the keyboard focus while this is the active application.
    void SetFocusOnCanvas();
    // This system cannot tell; the focus always moves.
    virtual bool AreWeTheActiveApp() { return true; }
    // No effect; 0.
    virtual int SetControlFocus(int) { return 0; }
    // Lays the canvas out again for the plug-in area's size (the toolbar's height changed).
    virtual void ToolbarSizeChanged();

    // ---- The toolbar's commands (zaru_ver_oziv_toolbar_commands.cpp) ----
    // Without a session they do nothing; the questions answer as a session without a
    // toolbar would. FullScreenON, FullScreenOFF and CloseRC (zaru_ver_oziv_full_screen.cpp)
    // only queue their work: it runs from the GUI loop, once per request, never after
    // Stop, so the toolbar's button that asked is not deleted under its own handler.

    void ConnectDrivesTicked() override;
    void ConnectDrivesCleared() override;
    void SyncClipboardTicked() override;
    void SyncClipboardCleared() override;
    void BlankScreenTicked() override;
    void BlankScreenCleared() override;
    void LockKeyboardTicked() override;
    void LockKeyboardCleared() override;
    void ConnectPrinterTicked() override;
    void ConnectPrinterCleared() override;
    void FullScreenON() override;
    void FullScreenOFF() override;
    void MagnifierON() override;
    void MagnifierOFF() override;
    void WhiteBoardON() override;
    void WhiteBoardOFF() override;
    void LaserPointerON() override;
    void LaserPointerOFF() override;
    void CloseRC() override;
    void ChangeZoom(DWORD percent) override;
    void AutoZoomON() override;
    void AutoZoomOFF() override;
    void ResolutionChanged(int width, int height) override;
    void MatchResolution() override;
    void ColorDepthChanged(int depth) override;
    void AutoColorQualityON() override;
    void AutoColorQualityOFF() override;
    void SetColorQuality(int quality) override;
    int GetInactiveGreyState() override;
    void SetInactiveGreyState(int on) override;
    void OnNetworkSlow() override;
    void OnNetworkFast() override;
    void OnNetworkAuto() override;
    void ChatClicked() override;
    void SharingClicked() override;
    void FileManagerClicked() override;
    void CtrlAltDelClicked() override;
    void OnSizeChanged() override;
    void OnSendChatMessage(CString text) override;
    void SaveQuickLinksToRegistry(DWORD dword) override;
    void LoadQuickLinksFromRegistry() override;
    void OnMonitorChange(long long key) override;
    void OnTerminalServerChange(DWORD id) override;
    // The chat input has (or lost) the keyboard focus.
    void SetChatFocus(bool focused) override;
    void UIHelpRequested() override;
    int GetColorQuality() override;
    bool IsInConsole() override;
    bool IsInQuillfire() override;
    bool NeedFullscreenTip() override;
    void RestoreFocus() override;
    // Whether the session reported that it is disconnected.
    bool IsDisconnectedState() override { return m_bDisconnected; }
    // The laser pointer's own button: nothing (the toggles do the work).
    void LaserPointerClicked();

    // ---- The connecting dialog's answers (zaru_ver_oziv_dialog_answers.cpp) ----

    void ConnectionOptionsChange(int elementId, bool ticked) override;
    void OnCancel(int state) override;
    void OnContinue(int state) override;
    void OnShowDetails(int state) override;
    void OnClose(int state) override;
    void OnShow(bool shown) override;

    // ---- The notification handler's answers (zaru_ver_oziv_notifications.cpp) ----
    // CloseRC and OnShow are the toolbar's and the dialog's operations of the same names.

    // A message box's button: the session answers the host (nothing for 0).
    void SendNotificationAnswer(int id, int answer) override;
    // The inactivity window's "Don't Disconnect": the host is asked to wait.
    void SendPOSTPONEPacket() override;
    void CommingFirstNotification() override;
    void Flash() override;
    // The don't-show ticks' cookie, kept by the session (none without one).
    bool GetGlobalCookie(const CString& name, CString& value) override;
    void SetGlobalCookie(const CString& name, const CString& value) override;

    // ---- State, for the handlers and tests ----

    CRCTask* GetTask() const { return m_pTask.load(); }
    IToolbarHandlerInputInterface* GetToolbarHandler() const { return m_pToolbar; }
    V2ORNotificationHandler* GetNotificationHandler() const { return m_pNotificationHandler.get(); }
    CKMCCanvasWnd& GetCanvas() { return m_wndCanvas; }
    bool IsMainWindowCreated() const { return m_bMainWindowCreated != 0; }

    // ---- Page parameters ----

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
    // The toolbar handler that the session start makes (owned by the controller).
    virtual IToolbarHandlerInputInterface* NewToolbarHandler();
    // The connecting dialog of the session (owned by the context): made over parent on
    // its connecting page for the host computer's name, reporting to this controller.
    // Null: none, and the session starts without an options page.
    virtual IConnectingFlowInputInterface* NewConnectingDialog(GtkWidget* parent, const CString& machineName);
    // The notification handler made with the toolbar, over parent, whose history window
    // has that title; reporting to this controller once made.
    virtual std::unique_ptr<V2ORNotificationHandler> NewNotificationHandler(GtkWidget* parent,
                                                                            const CString& historyTitle);
    // The local monitor's rectangle, which MatchResolution fits the host's mode to (the
    // canvas's monitor; empty while the canvas is not open).
    virtual Toolkit::Rect LocalMonitorRect();

    SessionParameters m_sessionParameters;

private:
    // Steps of the session start.
    bool LeavesForLoopbackPage();
    void StartSession(Toolkit::MainWindow* mainWindow, int width, int height);
    // The canvas (once it shows a picture) and the built toolbar take input.
    void EnableCanvas();
    // The canvas while a session exists, else null (window events are dropped).
    CKMCCanvasWnd* CanvasForInput();
    // Gives the canvas the keyboard focus when it is open.
    void FocusCanvas();
    // Resizes the main window one pixel lower and back: every window is laid out again
    // and the size is kept.
    void NudgeMainWindow();
    // The dialog's pages.
    void ShowOptionsPage(CConnectDlg& dialog, CRCTask& task);
    void ShowProgressPage(CConnectDlg& dialog);
    // The dialog for a request, or null (logged with the handler's name): none was made,
    // or the controller has stopped.
    CConnectDlg* DialogFor(const char* handler);
    // The toolbar for a request once it is built, or null (logged with the handler's name).
    IToolbarHandlerInputInterface* BuiltToolbarFor(const char* handler);
    // Toolbar commands: the session's on-the-fly item, the toggles (then focus), the
    // session's screen renderer (or null), the zoom mode (then focus), and a packet of
    // the controller's own on the control channel (nothing without a session).
    void OnTheFlyCommand(DWORD item, bool ticked);
    void ToggleWhiteBoard();
    void ToggleLaserPointer();
    CRCImageRenderer* ScreenRenderer() const;
    void SetAutoZoom(bool on);
    void SendControlPacket(const std::vector<uint8_t>& packet);
    // Full screen and the end of the session: queued from the commands, run from the
    // loop while the controller lives.
    void QueueToolbarRebuild(void (ZARUVerOziv::*step)());
    // A toolbar and a session exist, and the end-of-session question is not open.
    bool FullScreenChangeAllowed();
    void EnterFullScreen();
    void LeaveFullScreen();
    void EndSession();
    // After the toolbar was built again: the session draws anew and sends its items and
    // lists to the new toolbar.
    void ToolbarRebuilt(CRCTask& task, int fullScreen);
    // The notification windows become popups (full screen) or child windows again.
    void MoveNotifications(bool fullScreen);
    // Made with the toolbar (once), sharing its global event handler.
    void CreateNotificationHandler();

    // The session; set on the GUI thread, read by the connection's log hooks anywhere.
    std::atomic<CRCTask*> m_pTask{nullptr};
    // The toolbar handler (owned, GUI thread) and the slot the session waits on.
    IToolbarHandlerInputInterface* m_pToolbar = nullptr;
    ToolbarSlot m_toolbarSlot;
    CKMCCanvasWnd m_wndCanvas{this};
    // Made with the toolbar, kept for the controller's life (GUI thread).
    std::unique_ptr<V2ORGlobalEventHandler> m_pGlobalEventHandler;
    // Made with the toolbar, deleted by Stop (GUI thread).
    std::unique_ptr<V2ORNotificationHandler> m_pNotificationHandler;
    // The module handle given to the windows the controller makes: none in this system.
    void* m_hModule = nullptr;
    CtrlAltFlags m_ctrlAlt;
    // False once Stop has begun.
    std::atomic<bool> m_bAlive{true};
    // Queued work of the controller runs only while this holds true (GUI thread; Stop
    // clears it).
    std::shared_ptr<bool> m_pAliveToken = std::make_shared<bool>(true);
    std::atomic<bool> m_bChatFocus{false};
    int m_bMainWindowCreated = 0;
    bool m_bDisconnected = false;
};
