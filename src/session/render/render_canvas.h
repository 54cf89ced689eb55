// IRenderCanvas: what a renderer (CImageRenderer and its subclasses) needs of the window
// that shows its picture. The canvas window implements it; tests use recording doubles.
//
// Threads: the renderer calls these on the session thread (new formats, rendering) and on
// the GUI thread (painting, zoom), in places with its bitmap lock or component lock held.
// So every request that ends in GTK (InvalidateCanvas, UpdateSize, EnableCanvas, the
// out-of-memory states) only queues the work for the GUI thread when called elsewhere and
// returns at once; none may deliver a message synchronously (sendTo). The flags are
// plain reads that any thread may make without a lock.
#pragma once

#include <memory>

class CImageRenderer;
class CRCTask;
namespace Toolkit {
class MessageListener;
struct Rect;
class Window;
}  // namespace Toolkit

class IRenderCanvas {
public:
    virtual ~IRenderCanvas() = default;

    // The window the picture is drawn into: blits and the clip region (GUI thread, while
    // painting). Null when there is none.
    virtual Toolkit::Window* GetCanvasWindow() = 0;
    // The renderer whose picture the canvas shows from now on (null: none). The canvas
    // keeps a share of it, and every use on the GUI thread holds one of its own: a
    // renderer given up here goes only once the GUI thread can no longer reach it.
    virtual void SetRenderer(std::shared_ptr<CImageRenderer> renderer) = 0;
    // The canvas's client rectangle (0, 0, width, height); all 0 before it has a size.
    virtual void GetClientRect(Toolkit::Rect* rect) = 0;

    // A repaint request for a rectangle of the display bitmap (display coordinates).
    virtual void UpdateBmp(int left, int top, int right, int bottom) = 0;
    // A host frame ended and its changes are in the display bitmap: paints after this
    // count it as shown. Any thread.
    virtual void NoteHostFrame() {}
    // A repaint of the whole window (the window's Invalidate(true)).
    virtual void InvalidateCanvas() = 0;
    // Lay the window out again after the picture's size changed.
    virtual void UpdateSize() = 0;
    // The picture may be shown again (a new format was built); clears both
    // out-of-memory states.
    virtual void EnableCanvas() = 0;
    // The screen image or its format copy could not be made: the picture is off.
    virtual void SetOutOfMemory() = 0;
    // The zoomed display bitmap could not be made: the picture is off.
    virtual void SetZoomOutOfMemory() = 0;

    // The grey (unfocused) state of the canvas.
    virtual bool IsUnfocused() = 0;
    // The canvas window is open (not yet closed).
    virtual bool IsOpen() = 0;
    // The canvas's session is running (its state is "running").
    virtual bool IsSessionRunning() = 0;
    // The controller has a toolbar and it is in full-screen mode.
    virtual bool IsToolbarInFullscreen() = 0;
    // The session's magnifiers are switched off (zoom at or above 100 percent).
    virtual void DisableMagnifiers() = 0;

    // ---- What the overlays read (plain reads, any thread) ----

    // The listener that takes the session's cursor message (onSetCursor); null: none.
    virtual Toolkit::MessageListener* GetCanvasListener() { return nullptr; }
    // Window to screen-image coordinate.
    virtual int XScr2Bmp(int x) { return x; }
    virtual int YScr2Bmp(int y) { return y; }
    // The centring margins (window pixels) and the scroll positions (display pixels).
    virtual int GetMarginX() const { return 0; }
    virtual int GetMarginY() const { return 0; }
    virtual int GetScrollX() const { return 0; }
    virtual int GetScrollY() const { return 0; }

    // The session's display set-up and tear-down (session thread). Init attaches the
    // session's renderer: the picture is drawn and input forwarded from then on.
    // PictureOff turns the picture off for good and queues a repaint (the window turns
    // white). A canvas without a window needs neither.
    virtual void Init(std::shared_ptr<CImageRenderer> renderer, CRCTask* task, int autoPan)
    {
        SetRenderer(std::move(renderer));
        (void)task;
        (void)autoPan;
    }
    virtual void PictureOff() {}
    // The session's own teardown (GUI thread, its session thread ended): a canvas that
    // serves this session forgets it and the renderer it shows, so nothing on the GUI
    // thread reaches either afterwards.
    virtual void Detach(CRCTask* task) { (void)task; }
};
