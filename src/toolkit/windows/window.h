// Toolkit::Window, a child window inside the plug-in's main window: a rectangle of the
// plug-in area that the system draws into and that reports paint, mouse, wheel and keys
// (as Windows virtual-key codes) to its listeners. Code written against Win32 windows
// uses the Win32-style aliases (DestroyWindow, InvalidateRect, FillSolidRect ...), which
// call the window's own virtual operations. Everything GTK is done by the companion
// WindowPrivate handed to the constructor, which the window owns.
//
// Life: the owner builds the GTK half, then the window; the main window's addWindow
// links the window (create needs the link); create builds the widget in the main
// window's container; destroy tears it down (and the window may be created again);
// the owner deletes the window, which deletes its half.
//
// Threads: every operation runs on the GUI thread, except update and InvalidateRect
// (a repaint request from any thread) and destroy, which does nothing off the GUI
// thread (the widget stays).
#pragma once

#include <cstdint>

#include "platform/system/win_types.h"
#include "toolkit/color.h"
#include "toolkit/point.h"
#include "toolkit/rect.h"

class CKMContext;
typedef struct _GtkWidget GtkWidget;

namespace Toolkit {

class Bitmap;
class Cursor;
class MainWindow;
class MessageListener;
class WindowPrivate;

// Pictures drawn, and the monotonic time of the last (ms); the frames of the content
// that the pictures showed (the highest count its painter noted), and when it last rose.
struct PictureCount {
    uint64_t pictures;
    uint64_t lastMs;
    uint64_t frames = 0;
    uint64_t framesMs = 0;
};

class Window {
public:
    // Binds the half (its setInterface gets this window); no main window, no context.
    explicit Window(WindowPrivate* impl);
    // Leaves its main window and deletes the half. The widget must have been destroyed.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes the half use the other window's widget (no handlers, GC or rect of its own).
    virtual void setWindow(Window* other);
    // Builds the widget at (x, y) in the main window's container; false without a main
    // window. On a created window it moves instead.
    virtual bool create(int x, int y, int width, int height, bool focus = false, bool asDefault = false);
    virtual bool isCreated();
    virtual bool isVisible();
    // Tears the widget down; only on the GUI thread (elsewhere the widget stays). True.
    virtual bool destroy();
    virtual bool resize(int width, int height);
    virtual bool show();
    virtual bool hide();
    virtual bool enable();
    virtual bool disable();
    virtual bool move(int x, int y, int width, int height);
    // Both give (0, 0, width, height) of the last created, moved or resized size.
    virtual void getRect(Rect* rect);
    virtual void getFrameRect(Rect* rect);
    // Leave the point unchanged (the pointer handlers already give window points).
    virtual void windowToScreenCoordinates(Point* point);
    virtual void screenToWindowCoordinates(Point* point);
    // The pointer in screen (root-window) coordinates; unchanged without widget.
    virtual void getCursorPosition(Point* point);
    // Does nothing.
    virtual void setCursorPosition(Point* point);

    // Drawing: straight into the window, clipped by the clip region; sizes of 0 or
    // less draw nothing.
    virtual void fillRectangle(int x, int y, int width, int height, Color color);
    // Draws the w x h area at (sx, sy) of the bitmap turned upside down (sy counts from
    // the top of the flipped image) at (dx, dy). The part of the area outside the
    // bitmap is left out, the rest stays where it would be. An Xrgb bitmap's area is
    // copied at once and, during onPaint, drawn when the listeners have returned (so a
    // lock a painter holds around the blit is not held while the X server draws).
    virtual void mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Bitmap* bitmap);
    // Draws the area (sx, sy, sw, sh) of the bitmap scaled to dw x dh at (dx, dy),
    // bilinear when the sizes differ; clipped to the bitmap as mirrorBlit is.
    virtual void stretchBlit(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const Bitmap* bitmap);
    // The clip region: init makes it the whole window, exclude and intersect change it,
    // set applies it to the window's drawing.
    virtual void initClipRegion();
    virtual void excludeClipRect(const Rect& rect);
    virtual void intersectClipRect(const Rect& rect);
    virtual void setClipRegion();
    // Blends the translucent highlight 0x00AAFF80 (RGBA) over the area.
    virtual void highlightArea(int x, int y, int width, int height);
    // Damage reaches onPaint rectangle by rectangle instead of as its bounding box (a
    // damage of many pieces still comes as its box). Off by default.
    void setPaintsRectangles(bool rectangles);
    // Repaint requests paint at once when they come due on the GUI thread, without a
    // round through the toolkit's expose (while the window is viewable; else they wait
    // for its expose). Only for windows that hold no child widgets (such a paint does
    // not draw them again). Off by default.
    void setPaintsOnRequest(bool direct);
    // Pictures (Xrgb blits) sent to the X server for this window: one per paint (an
    // expose, or a repaint request painted at once) that drew any, or per blit outside
    // one; all of them are on the screen once a
    // round trip to the server made after them has returned. Any thread.
    PictureCount getPictureCount() const;
    // GUI thread, while painting: the picture being drawn shows the painter's content up
    // to `frames` (a count that only rises); published with the picture once it is sent.
    void notePictureFrames(uint64_t frames);
    // A repaint request for the rect, from any thread; the listeners hear onPaint on the
    // GUI thread. Nothing without widget, and a request that comes due after the widget
    // was destroyed (or the window deleted) draws nothing.
    virtual void update(const Rect* rect);

    virtual bool setFocus();
    // Grabs the keyboard for the window; true when the grab succeeded.
    virtual bool lockKeyboard();
    virtual bool releaseKeyboard();
    // Periodic messages are not kept: true, and nothing starts or stops.
    virtual bool sendPeriodicMessage(unsigned int id, unsigned int milliseconds);
    virtual bool killPeriodicMessage(unsigned int id);
    // Queues a redraw of the whole window; false without widget.
    virtual bool redraw();
    virtual void setCursor(Cursor* cursor);
    // Does nothing.
    virtual void setLocation(const wchar_t* location);
    // The window's GtkWidget (the layout), or null.
    virtual GtkWidget* get();
    virtual WindowPrivate* getWindow();

    // Win32-style aliases.
    virtual bool DestroyWindow();
    virtual bool ShowWindow(bool visible);
    virtual bool EnableWindow(bool enabled);
    virtual bool SetFocus();
    virtual bool SetTimer(unsigned int id, unsigned int milliseconds);
    virtual bool Invalidate(bool erase);
    virtual bool InvalidateRect(const Rect* rect, bool erase);
    virtual bool KillTimer(unsigned int id);
    virtual bool IsWindow();
    virtual void FillSolidRect(void* dc, int x, int y, int width, int height, DWORD colorref);
    // Does nothing (the clip region changes only through excludeClipRect).
    virtual void ExcludeClipRect(void* dc, int left, int top, int right, int bottom);
    virtual void SetCursor(Cursor* cursor);

    MainWindow* getMainWindow() const { return m_pMainWindow; }
    // Set and cleared by the main window only (MainWindow::addWindow, removeWindow).
    void setMainWindow(MainWindow* mainWindow) { m_pMainWindow = mainWindow; }
    void clearMainWindow() { m_pMainWindow = nullptr; }

    // The listeners, walked in list order on every event. Registering a listener again
    // only moves it; its active count is raised once.
    void registerListener(MessageListener* listener, bool atFront);
    void removeListener(MessageListener* listener);
    void removeAllListeners();
    // (0, 0, width, height) of the monitor that shows the window (the one holding the
    // larger share of it); of the monitor that holds the default screen's root window
    // while the window has no widget on the screen.
    void getMonitorRect(Rect* rect);
    void setBackgroundColor(const Color& color);
    // A Win32 COLORREF 0x00BBGGRR.
    void setBackgroundColor(DWORD colorref);
    // The connection context, which the scroll window reads catalogue texts from.
    void setKMContext(CKMContext* context) { m_pContext = context; }
    CKMContext* getKMContext() const { return m_pContext; }

protected:
    WindowPrivate* m_pImpl;

private:
    MainWindow* m_pMainWindow = nullptr;
    CKMContext* m_pContext = nullptr;
};

}  // namespace Toolkit
