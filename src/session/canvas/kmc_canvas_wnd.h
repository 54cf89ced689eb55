// CKMCCanvasWnd: the window that shows the remote screen in the plug-in area. It draws
// no remote pixels itself: the active renderer (CImageRenderer) owns the picture; the
// canvas centres it (margins), scrolls it around a stored remote centre, maps window
// points to screen points, paints the margins, asks the renderer for its bits, and hands
// pointer, wheel and key events that fall on the picture to the session (CRCTask).
//
// Exactly one canvas belongs to a controller and lives as long as it. The controller
// adds it to its main window and creates it (CreateCanvas), and places it (move) when
// the main window's size or the toolbar's band changes: the canvas's own handler of the
// main window's resize only lays the picture out again. The session's InitDisplay
// attaches its renderer (Init); DestroyDisplay turns the picture off (PictureOff); the
// controller destroys the window when its instance goes. The session's teardown detaches
// the session and its renderers (Detach), and the canvas then paints white. A destroyed
// canvas is not created again.
//
// The canvas shares the ownership of the renderer it shows: every use on the GUI thread
// holds its own share for the whole use, so a renderer that the session swaps out or
// drops (the console's end, the session's end) goes only when no paint, layout or
// pointer event on the GUI thread still uses it.
//
// Threads: window events, painting, layout, scrolling and zoom run on the GUI thread.
// The session thread calls Init, SetRenderer, UpdateBmp and the IRenderCanvas requests;
// those that end in GTK (UpdateSize, DisableCanvasWnd, EnableCanvasWnd) are queued for
// the GUI thread without waiting, and the picture switches (EnableCanvas, the
// out-of-memory states, PictureOff) set their flags and only queue a repaint. The canvas
// never delivers a message synchronously. Layout values are atomics: UpdateBmp reads the
// margins and scroll offsets on the session thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "base/cpoint.h"
#include "platform/system/win_types.h"
#include "session/render/render_canvas.h"
#include "toolkit/messages/message_listener.h"
#include "toolkit/rect.h"
#include "toolkit/windows/scroll_window.h"

class CRCTask;
class GuiWorkQueue;
class ISessionController;
namespace Toolkit {
class MainWindow;
}

class CKMCCanvasWnd : public Toolkit::ScrollWindow, public Toolkit::MessageListener, public IRenderCanvas {
public:
    // controller: not owned, outlives the canvas. The window is not created yet.
    explicit CKMCCanvasWnd(ISessionController* controller);
    // GUI thread: the listener leaves the window, the renderer is forgotten, the window
    // is destroyed.
    ~CKMCCanvasWnd() override;

    // GUI thread, the controller's onCreateMainWindow: adds the canvas to the main
    // window, creates it at (0, 0) with that size, registers its listener with itself
    // and with the main window, hides both bars. False when the window was not made.
    bool CreateCanvas(Toolkit::MainWindow* mainWindow, int width, int height);
    // GUI thread: places the window in the main window; the canvas's size is the new one
    // (as from CreateCanvas) and the picture is laid out again when it changed. False
    // when the canvas is not open.
    bool move(int x, int y, int width, int height) override;
    // GUI thread: the listener leaves both windows and the window is destroyed (the
    // controller's end; also done by the destructor). Queued work is dropped.
    void DestroyCanvas();
    // The session whose input the canvas forwards (any thread; before Init).
    void SetTask(CRCTask* task) { m_pTask.store(task); }
    CRCTask* GetTask() const { return m_pTask.load(); }

    // Session thread (InitDisplay): attaches the session's renderer: the picture may be
    // drawn and input is forwarded from now on. The window is disabled until the
    // controller enables it (its connecting dialog is done).
    void Init(std::shared_ptr<CImageRenderer> renderer, CRCTask* task, int autoPan) override;
    // Any thread (DestroyDisplay): the picture is off for good, the window turns white.
    void PictureOff() override;
    // GUI thread (the session's teardown): when the canvas serves this session, it
    // forgets the session and its renderer and paints white.
    void Detach(CRCTask* task) override;

    // ---- IRenderCanvas ----
    Toolkit::Window* GetCanvasWindow() override { return this; }
    void SetRenderer(std::shared_ptr<CImageRenderer> renderer) override;
    void GetClientRect(Toolkit::Rect* rect) override;
    void UpdateBmp(int left, int top, int right, int bottom) override;
    void InvalidateCanvas() override;
    void UpdateSize() override;
    void EnableCanvas() override;
    void SetOutOfMemory() override;
    void SetZoomOutOfMemory() override;
    bool IsUnfocused() override { return m_bUnfocused.load() != 0; }
    bool IsOpen() override { return m_bOpen.load(); }
    bool IsSessionRunning() override;
    bool IsToolbarInFullscreen() override;
    void DisableMagnifiers() override;

    // ---- Coordinates ----
    // Window to screen coordinate.
    int XScr2Bmp(int wx) override;
    int YScr2Bmp(int wy) override;
    // The session's cursor message comes to the canvas itself.
    Toolkit::MessageListener* GetCanvasListener() override { return this; }
    // Inside tests on the picture (the shown part) and on the full display picture; a
    // point inside is converted to screen coordinates in place.
    bool IsCursorInsideCanvas(CPoint* pt);
    bool IsCursorInsideFullCanvas(CPoint* pt);
    // Any window point held to the nearest point of the picture as shown, converted to
    // screen coordinates in place; false when no picture shows.
    bool HoldToPicture(CPoint* pt);

    // ---- Layout (GUI thread; UpdateSize queues itself from other threads) ----
    void OnSize() { UpdateSize(); }
    void ResizeScrollBars();
    void ResizeMargins();
    void UpdateBmp(const Toolkit::Rect* rect);
    // Renders the whole picture again and repaints it.
    void UpdateClientScreen();
    void SetUnfocusedState(int state);
    void ResetFocusTimer() {}
    void DisableCanvasWnd();
    void EnableCanvasWnd();
    void SetNubby(int nubby);

    // ---- Painting (GUI thread) ----
    // Paints one window rectangle: margins in the background colour, then the
    // renderer's picture and overlays, all under the renderer's bitmap lock.
    void DisplayCanvas(void* dc, Toolkit::Rect* rect);

    // ---- Input (GUI thread): window points in, screen points to the session ----
    void OnLButtonDown(unsigned flags, CPoint pt);
    void OnLButtonUp(unsigned flags, CPoint pt);
    void OnMButtonDown(unsigned flags, CPoint pt);
    void OnMButtonUp(unsigned flags, CPoint pt);
    void OnRButtonDown(unsigned flags, CPoint pt);
    void OnRButtonUp(unsigned flags, CPoint pt);
    void OnLButtonDblClk(unsigned flags, CPoint pt);
    void OnMButtonDblClk(unsigned flags, CPoint pt);
    void OnRButtonDblClk(unsigned flags, CPoint pt);
    void OnMouseMove(unsigned flags, CPoint pt);
    // pt goes through the window's screenToWindowCoordinates first.
    void OnMouseWheel(unsigned flags, short delta, CPoint pt);
    // Keys: flags carry the key's X key code in bits 16 to 23, where a Win32 key message
    // carries the scan code.
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags);
    void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags);
    void OnSysKeyDown(unsigned vk, unsigned repeat, unsigned flags);
    void OnSysKeyUp(unsigned vk, unsigned repeat, unsigned flags);
    // The leaving logic on the last pointer position, then the session's OnMouseLeave.
    void On_WM_MOUSELEAVE();
    // The canvas lost the keyboard, once for each time it had it: the session releases on
    // the host what it holds. In a window the focus going is the session's FocusLost and
    // the pointer leaving its FocusLeftWithThePointer (a button held in a drag stays down
    // until the user lets it go); in full screen (where leaving the picture keeps the
    // input captured) and for a widget or window of this program, only its KeyboardLost.
    void OnKillFocus(Toolkit::KeyboardLoss how);
    // The canvas moves to another window (full screen on or off): the session's FocusLost.
    void OnSwitchWindow();
    // The canvas has the keyboard (again): when it came, the session learns which keys
    // are down already.
    void OnSetFocus();
    // Reached by no timer in this toolkit; forwards to the session when attached.
    void OnTimer(unsigned id);

    // ---- Listener handlers (GUI thread) ----
    bool onPaint(Toolkit::Rect* area) override;
    bool onMouseMove(int x, int y, DWORD buttons) override;
    bool onMouseButtonDown(int x, int y, DWORD button) override;
    bool onMouseButtonUp(int x, int y, DWORD button) override;
    bool onMouseScroll(int x, int y, int delta) override;
    bool onKeyDown(unsigned int vk, unsigned int keyCode) override;
    bool onKeyUp(unsigned int vk, unsigned int keyCode) override;
    bool onKillFocus(Toolkit::KeyboardLoss how) override;
    bool onSetFocus() override;
    bool onResizeMainWindow(int x, int y, int width, int height, bool) override;
    bool onZoomIn() override;
    bool onZoomOut() override;
    bool onVScroll(int position) override;
    bool onHScroll(int position) override;
    bool onSetCursor() override;

    // ---- State, for the controller and tests ----
    // The renderer shown now (a share of it), or null.
    std::shared_ptr<CImageRenderer> GetRenderer() const;
    bool IsAttached() const { return m_bAttached.load() != 0; }
    bool IsShowingImage() const { return m_bShowImage.load() != 0; }
    bool IsOutOfMemory() const { return m_bOutOfMemory.load() || m_bZoomOutOfMemory.load(); }
    bool IsPointerInside() const { return m_bInside != 0; }
    int GetMarginX() const override { return m_nMarginX.load(); }
    int GetMarginY() const override { return m_nMarginY.load(); }
    int GetScrollX() const override { return m_nScrollX.load(); }
    int GetScrollY() const override { return m_nScrollY.load(); }
    int GetCenterX() const { return m_nCenterX.load(); }
    int GetCenterY() const { return m_nCenterY.load(); }
    // Whether each bar is shown now (GUI thread).
    bool IsHScrollbarShown() const { return m_bHBar; }
    bool IsVScrollbarShown() const { return m_bVBar; }
    // The COLORREF the margins are painted in.
    DWORD BackgroundColor();
    // Any thread: a host frame ended (the host's frame marker came) and all its changes
    // are in the picture. Called after the changes were made, outside the bitmap lock.
    void NoteHostFrame() override;
    // What the paints showed (any thread): `pictures` paints of the picture and the time
    // of the last; `frames` the host frames noted before the last paint's copy (every one
    // of them was in the picture it copied) and when that count last rose (monotonic
    // ms). All of it is on the screen once a round trip to the X server after it returns.
    Toolkit::PictureCount GetPaintedFrames() const { return getPictureCount(); }

private:
    // Logs the host frames the paints showed (nothing when none was noted).
    void LogPaintedFrames() const;
    // Runs work on the GUI thread: at once there, queued without waiting elsewhere.
    template <class F>
    void OnGuiThread(F&& work);
    // Window to screen coordinate through the given renderer (null: unchanged).
    int XToScreen(CImageRenderer* renderer, int wx) const;
    int YToScreen(CImageRenderer* renderer, int wy) const;
    // The window's size (from its creation or last resize).
    int WindowWidth() const { return m_nClientWidth.load(); }
    int WindowHeight() const { return m_nClientHeight.load(); }
    // Layout on the GUI thread.
    void LayOut();
    void ShowBar(int bar, bool show);
    // A bar moved to position: the scroll offset and the centre follow; repaint.
    void Scrolled(bool vertical, int position);
    // The session state is running.
    bool SessionRunning() const;
    // Whether a window of the toolbar lies over that window point: the pointer there is
    // the toolbar's.
    bool UnderToolbar(CPoint pt);
    // The leaving point of a move that left the picture (see OnMouseMove); true when one
    // coordinate lay in a margin, with the clamped screen point.
    bool LeavingPoint(CPoint window, CPoint* screen);
    void DrawNubby(void* dc);
    // The button handlers: left (true: also closes the toolbar's popups and passes
    // presses outside the picture to the renderer), middle, right.
    enum class Button { Left, Middle, Right };
    void ButtonDown(Button button, unsigned flags, CPoint pt);
    void ButtonUp(Button button, unsigned flags, CPoint pt);
    void ButtonDblClk(Button button, unsigned flags, CPoint pt);

    ISessionController* m_pController;
    std::atomic<CRCTask*> m_pTask{nullptr};
    mutable std::mutex m_rendererLock;  // leaf: the share below
    std::shared_ptr<CImageRenderer> m_pActiveRenderer;
    std::atomic<int> m_nScrollY{0};
    std::atomic<int> m_nScrollX{0};
    std::atomic<int> m_bAttached{0};
    std::atomic<int> m_nMarginX{0};
    std::atomic<int> m_nMarginY{0};
    int m_bAutoPan = 0;
    std::atomic<int> m_nCenterX{0};
    std::atomic<int> m_nCenterY{0};
    std::atomic<int> m_bShowImage{0};
    std::atomic<int> m_bOutOfMemory{0};
    std::atomic<int> m_bZoomOutOfMemory{0};
    // PictureOff was called: the picture stays off whatever a late EnableCanvas says.
    std::atomic<bool> m_bPictureOff{false};
    int m_bInside = 1;                   // GUI thread
    CPoint m_ptLast;                     // GUI thread
    // The pointer left the window since m_ptLast: its first move back is one even at
    // the same point (the picture under it may have changed, and it captures input).
    bool m_bPointerLeft = false;         // GUI thread
    // The canvas took the keyboard (or a key came) since it last lost it. GUI thread.
    bool m_bHasKeyboard = false;
    std::atomic<int> m_bUnfocused{0};
    int m_bNubby = 0;                    // GUI thread
    std::atomic<bool> m_bOpen{false};    // created and not destroyed
    std::atomic<int> m_nClientWidth{0};
    std::atomic<int> m_nClientHeight{0};
    bool m_bHBar = false;                // GUI thread
    bool m_bVBar = false;
    // Set while the layout moves the bars itself: their notifications are its own.
    bool m_bLayingOut = false;
    Toolkit::MainWindow* m_pMainWindow = nullptr;  // GUI thread
    std::atomic<uint64_t> m_nHostFrames{0};
    std::atomic<uint64_t> m_firstHostFrameMs{0};  // when the first host frame was noted
    std::unique_ptr<GuiWorkQueue> m_pQueue;
};
