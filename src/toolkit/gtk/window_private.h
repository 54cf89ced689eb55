// Toolkit::WindowPrivate, the GTK half of Toolkit::Window: a GtkLayout (app-paintable,
// not double-buffered, white) in the main window's GtkFixed container. It draws on the
// layout's bin window with GDK and turns the layout's signals into the listeners'
// handlers: onPaint, onMouseMove/ButtonDown/ButtonUp with the button bits 1 left, 2
// right, 4 middle, onMouseScroll with +120 or -120 a notch, onKeyDown/onKeyUp with the
// key table's virtual-key code (a code of 0 drops the key for that listener) and the
// key's X key code (0 for a character that an input method made).
//
// GUI thread only, except update (any thread) and destroy (refused elsewhere). The half
// holds a reference on its widget and watches it: a widget that GTK destroys with its
// container (the main window's teardown) is forgotten at once, so no pointer to it is
// ever used afterwards.
//
// Repaint requests: update reads the widget's liveness and generation under the repaint
// target's mutex and queues a request (RepaintWakeup, priority 100) that holds the target
// (shared) and that generation, or adds its area to the one already queued. On the GUI
// thread the request redraws its area only while the same widget (same generation) still
// lives; after destroy, re-creation or deletion of the window it draws nothing and reads
// nothing of the window.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/system/win_types.h"
#include "toolkit/color.h"
#include "toolkit/gtk/pixel_transfer.h"
#include "toolkit/messages/listener_list.h"
#include "toolkit/point.h"
#include "toolkit/rect.h"
#include "toolkit/windows/window.h"

namespace Toolkit {

class Bitmap;
class Cursor;
class Window;

// What a queued repaint request learns about its window when it comes due. Requests
// made while one is queued for the same widget add their areas to it (so a worker that
// asks for many repaints costs the GUI thread one idle call).
struct RepaintTarget {
    std::mutex mutex;
    GtkWidget* widget = nullptr;  // the live layout; set and cleared on the GUI thread
    uint64_t generation = 0;      // raised each time a widget is made or forgotten
    bool queued = false;          // a request of `queuedGeneration` is queued
    uint64_t queuedGeneration = 0;
    std::vector<GdkRectangle> areas;  // what it redraws
    // The half that holds the live widget (set and cleared with it, on the GUI thread).
    WindowPrivate* half = nullptr;
};

// Counts of repaint requests since the process started (diagnostics and tests).
struct RepaintCounts {
    uint64_t queued;
    uint64_t drawn;    // queued a redraw of a live widget, or painted it at once
    uint64_t dropped;  // came due after their widget went
    uint64_t atOnce;   // of the drawn: painted at once, without an expose
};

class WindowPrivate {
public:
    // GDK event masks of a window's layout.
    static constexpr int kEventMask = GDK_POINTER_MOTION_MASK | GDK_BUTTON_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                      GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK;
    // The idle priority of repaint requests (G_PRIORITY_HIGH_IDLE).
    static constexpr int kRepaintPriority = G_PRIORITY_HIGH_IDLE;

    // The window it serves may be null until the window's constructor binds it.
    explicit WindowPrivate(Window* window);
    // A widget still there (the owner did not destroy it) is torn down, so its signals
    // can never reach a deleted half.
    virtual ~WindowPrivate();
    WindowPrivate(const WindowPrivate&) = delete;
    WindowPrivate& operator=(const WindowPrivate&) = delete;

    void setInterface(Window* window) { m_pWindow = window; }
    Window* getInterface() const { return m_pWindow; }

    virtual void setWindow(Window* other);
    virtual bool create(int x, int y, int width, int height, bool focus, bool asDefault);
    virtual bool isCreated();
    virtual bool isVisible();
    virtual bool destroy();
    virtual bool resize(int width, int height);
    virtual bool show();
    virtual bool hide();
    virtual bool enable();
    virtual bool disable();
    virtual bool move(int x, int y, int width, int height);
    virtual void getRect(Rect* rect);
    virtual void getFrameRect(Rect* rect);
    virtual void windowToScreenCoordinates(Point* point);
    virtual void screenToWindowCoordinates(Point* point);
    virtual void getCursorPosition(Point* point);
    virtual void setCursorPosition(Point* point);
    virtual void fillRectangle(int x, int y, int width, int height, const Color& color);
    virtual void mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Bitmap* bitmap);
    virtual void stretchBlit(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const Bitmap* bitmap);
    virtual void setBackgroundColor(const Color& color);
    virtual void initClipRegion();
    virtual void excludeClipRect(const Rect& rect);
    virtual void intersectClipRect(const Rect& rect);
    virtual void setClipRegion();
    virtual void highlightArea(int x, int y, int width, int height);
    // Expose areas reach the listeners rectangle by rectangle instead of as one
    // bounding box (a region of many rectangles still comes as its box).
    void setPaintsRectangles(bool rectangles) { m_bPaintsRectangles = rectangles; }
    // Repaint requests paint at once on the GUI thread (see paintRequested).
    void setPaintsOnRequest(bool direct) { m_bPaintsOnRequest = direct; }
    PictureCount pictureCount() const
    {
        return {m_nPictures.load(), m_nLastPictureMs.load(), m_nFrames.load(), m_nFramesMs.load()};
    }
    // GUI thread: the picture being painted shows content frames up to this count.
    void notePictureFrames(uint64_t frames) { m_nNotedFrames = std::max(m_nNotedFrames, frames); }
    virtual bool setFocus();
    virtual bool lockKeyboard();
    virtual bool releaseKeyboard();
    virtual bool sendPeriodicMessage(unsigned int id, unsigned int milliseconds);
    virtual bool killPeriodicMessage(unsigned int id);
    virtual bool redraw();
    // Any thread (see the top of this file).
    virtual void update(const Rect* rect);
    virtual void setCursor(Cursor* cursor);
    virtual GtkWidget* get();

    // The dispatchers: each listener still in the list when its turn comes, in list order.
    virtual bool _mouseMove(int x, int y, DWORD buttons);
    virtual bool _mouseButtonDown(int x, int y, DWORD button);
    virtual bool _mouseButtonUp(int x, int y, DWORD button);
    // keyCode: the X key code of the key event, 0 when none made it.
    virtual bool _keyDown(unsigned int keyval, unsigned int keyCode = 0);
    virtual bool _keyUp(unsigned int keyval, unsigned int keyCode = 0);
    // The window lost the keyboard (as `how` says), or took it.
    virtual bool _killFocus(KeyboardLoss how);
    virtual bool _setFocus();
    virtual bool _mouseScroll(int x, int y, int delta);
    virtual bool _draw(GdkEventExpose* event);
    // Disconnects the handlers, destroys the widget and releases the GC; true.
    virtual bool _destroy();

    void getMonitorRect(Rect* rect);
    void registerListener(MessageListener* listener, bool atFront);
    void removeListener(MessageListener* listener);
    // Empties the list (the entries' active counts are lowered, as removeListener does).
    void removeAllListeners();
    const ListenerList& listeners() const { return m_listeners; }
    // The current clip region (null until initialised); for tests.
    const GdkRegion* clipRegion() const { return m_pClipRegion; }
    static RepaintCounts repaintCounts();

    // GTK signal handlers; the user data is the half.
    static gboolean drawCallback(GtkWidget* widget, GdkEventExpose* event, gpointer data);
    static gboolean motionCallback(GtkWidget* widget, GdkEventMotion* event, gpointer data);
    static gboolean buttonCallback(GtkWidget* widget, GdkEventButton* event, gpointer data);
    static gboolean scrollCallback(GtkWidget* widget, GdkEventScroll* event, gpointer data);
    static gboolean keyCallback(GtkWidget* widget, GdkEventKey* event, gpointer data);
    // GUI thread: runs the repaint request of `generation` for the target; true when
    // areas came while it painted (it is to run again on the loop's next turn).
    static bool runRequest(const std::shared_ptr<RepaintTarget>& target, uint64_t generation);
    // GUI thread, a repaint request come due for the live widget: paints the areas at
    // once (in the expose's pieces: their region's rectangles, or its box) when the
    // window paints on request, handles its own exposes and is viewable outside an
    // expose; else queues them for GTK's expose. True when painted at once.
    bool paintRequested(const std::vector<GdkRectangle>& areas);

    // The button bits of a motion event's modifier state (1 left, 2 right, 4 middle).
    static DWORD buttonsFromState(guint state);
    // The bit of a GDK button number, 0 for buttons beyond the third.
    static DWORD buttonBit(guint button);

protected:
    // Signal-handler ids of the layout, in the order of the handlers above.
    enum Handler { kExpose, kMotion, kPress, kRelease, kKeyPress, kKeyRelease, kScroll, kHandlerCount };

    // The checks and log lines that open create: false when there is nothing more to build
    // (no main window or container: result false; created already: result of the move),
    // else the container to build in.
    bool prepareCreate(int x, int y, int width, int height, bool* result, GtkWidget** fixed);
    // Connects the layout's expose, pointer, wheel and key handlers (keys to keyHandler).
    void connectLayoutSignals(GtkWidget* layout, GCallback keyHandler);
    // The size request of the top widget, and the window rect, when the size differs.
    void applySize(int width, int height);
    bool dispatchKey(unsigned int keyval, unsigned int keyCode, bool down);
    bool setShown(bool shown);
    bool setSensitive(bool sensitive);
    // A new layout (no adjustments, app-paintable, not double-buffered, white, shown),
    // referenced by the half.
    GtkWidget* newLayout(int width, int height);
    // Starts to hold the widget: the repaint target learns it (new generation), and a
    // "destroy" of `top` (the widget placed in the container) makes the half forget.
    void adoptWidget(GtkWidget* layout, GtkWidget* top);
    // Lets go of every widget pointer, handler id and GC (the widgets are not destroyed
    // here); the repaint target forgets the widget. Overrides forget their own part too.
    virtual void forgetWidgets();
    // The widget placed in the main window's container.
    virtual GtkWidget* topWidget() const { return m_pWidget; }
    // The main window's container, or null (logged) when there is none yet.
    GtkWidget* container() const;
    void disconnectHandlers();
    // The layout's drawing (bin) window, or null when not realized.
    GdkWindow* drawingWindow() const;
    // The window's GC, made on first use once the layout is realized.
    GdkGC* gc();
    // Whether the listener is still in the list, and the half still alive, between the
    // calls of a walk.
    template <typename Call>
    void forEachListener(Call call);
    // Sets the layout's size request, and its own size when it holds a widget of its own.
    void setRequestedSize(GtkWidget* widget, int width, int height);
    // An Xrgb area (already clipped to bitmap and window) to (toX, toY): staged for the
    // end of the expose being handled, or drawn at once outside one. `flipped`: the
    // area's rows count from the bottom of the bitmap.
    void blitXrgb(const Bitmap* bitmap, int x, int y, int toX, int toY, int width, int height, bool flipped);
    // Draws what was staged and counts the picture; nothing when nothing was.
    void flushPictures();
    // The paint areas of a damaged region with that box: its rectangles when the window
    // asks for them and they are few, else the box.
    std::vector<Rect> paintAreas(const GdkRegion* region, const GdkRectangle& box) const;
    // Each area to the listeners (onPaint), then the pictures they drew to the server.
    void paint(const std::vector<Rect>& areas);
    // Applies the clip region to the GC and keeps a copy of what it now clips to.
    void applyClipRegion(GdkRegion* region);

    Window* m_pWindow;
    GtkWidget* m_pWidget = nullptr;
    gulong m_handlers[kHandlerCount] = {};
    ListenerList m_listeners;
    Rect m_rect;
    GdkGC* m_pGC = nullptr;
    GdkRegion* m_pClipRegion = nullptr;
    // What the GC clips to now (null: nothing), for pictures drawn after the expose.
    GdkRegion* m_pAppliedClip = nullptr;
    Color m_background{1, 1, 1, 1};
    PixelTransfer m_transfer;
    // Expose handlers running (pictures wait for the end), and whether one drew a picture.
    int m_nPainting = 0;
    bool m_bPictureDrawn = false;
    bool m_bPaintsRectangles = false;
    bool m_bPaintsOnRequest = false;
    std::atomic<uint64_t> m_nPictures{0};
    std::atomic<uint64_t> m_nLastPictureMs{0};
    // Content frames noted by the painters (GUI thread), and those of the pictures sent.
    uint64_t m_nNotedFrames = 0;
    std::atomic<uint64_t> m_nFrames{0};
    std::atomic<uint64_t> m_nFramesMs{0};
    // Whether the half made the widget (create) or took it from another half (setWindow).
    bool m_ownsWidget = false;
    gulong m_destroyWatch = 0;
    GtkWidget* m_pWatched = nullptr;
    std::shared_ptr<RepaintTarget> m_repaint;
    // Cleared by the destructor; a walk over the listeners holds a copy.
    std::shared_ptr<bool> m_alive;

private:
    static void widgetDestroyedCallback(GtkWidget* widget, gpointer data);
    // The clip region (made first when there is none) combined with the rect.
    void combineClipRegion(const Rect& rect, void (*combine)(GdkRegion*, const GdkRegion*));
    // The drawing window's size; false without one.
    bool drawingSize(int* width, int* height) const;
    // The part of the area inside the drawing window, once the GC exists; false when
    // nothing of it can be drawn.
    bool visibleArea(int x, int y, int width, int height, GdkRectangle* visible);
    // What a blit works with: the bitmap's pixbuf and size, and the drawing window's size.
    struct BlitFrame {
        GdkPixbuf* pixbuf;
        int bitmapWidth, bitmapHeight, windowWidth, windowHeight;
    };
    // Fills the frame once the GC exists; false without a bitmap or a drawing window.
    bool blitFrame(const Bitmap* bitmap, BlitFrame* frame);
    // An unscaled copy's source and destination clipped to the frame on both axes; false
    // when nothing of it can be drawn.
    static bool ClipCopy(const BlitFrame& frame, long long& x, long long& y, long long& toX, long long& toY,
                         long long& width, long long& height);
};

template <typename Call>
void WindowPrivate::forEachListener(Call call)
{
    std::shared_ptr<bool> alive = m_alive;
    for (MessageListener* listener : m_listeners.snapshot()) {
        if (!*alive)
            return;
        if (m_listeners.contains(listener))
            call(listener);
    }
}

// A point from screen to the widget's window coordinates and back (the origin of the
// widget's GDK window subtracted or added); a widget without a GDK window leaves the
// point unchanged. The widget must not be null.
void ScreenToClient(GtkWidget* widget, Point* point);
void ClientToScreen(GtkWidget* widget, Point* point);

}  // namespace Toolkit
