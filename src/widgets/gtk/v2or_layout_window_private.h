// V2ORLayoutWindowPrivate, the GTK half of a layout window: the drawing widget, the
// back-buffer pixmap all drawing goes to (tagged "zvrwindow" with the widget's window)
// with its device, and three GLib timers of its own: the 25 ms constant timer, the
// one-shot timer and the 500 ms hover timer. It connects the widget's signals and turns
// them into the window's entry points, after each of which it processes the window's
// element-message queue. The child and popup halves derive from it.
//
// The operations are virtual, in their fixed order, so that tests can stand in for GTK.
// Every GTK entry point and GLib callback runs on the GUI thread and checks it; the
// callbacks touch nothing of the half once a handler deleted its window, and no
// exception leaves them. A widget that goes without the half (destroyed with its parent,
// or its X window destroyed by another client) is only forgotten: the timers stop, the
// window is left inert, and its owner still deletes it.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_types.h"

class V2ORLayoutWindow;

class V2ORLayoutWindowPrivate : public V2ORLayoutElementPrivate {
public:
    V2ORLayoutWindowPrivate();
    // Disconnects the signals, destroys the widget, cancels the timers, releases the
    // device and the back buffer.
    ~V2ORLayoutWindowPrivate() override;

    // 2: remembers the window and the module handle (which nothing uses).
    virtual void init(V2ORLayoutWindow* window, void* module);
    using V2ORLayoutElementPrivate::init;
    // 4: the window's content size changed.
    void SetVirtualSize(int width, int height) override;
    // 5: makes the drawing widget at (x, y) of the parent.
    virtual void create(int x, int y);
    // 6-16: the signal and timer callbacks; each answers what GTK (or GLib) expects.
    virtual gboolean resizeCallback(GtkWidget* widget, GdkEventConfigure* event);
    virtual gboolean motionCallback(GtkWidget* widget, GdkEventMotion* event);
    virtual gboolean crossingCallback(GtkWidget* widget, GdkEventCrossing* event);
    virtual gboolean buttonCallback(GtkWidget* widget, GdkEventButton* event);
    virtual gboolean focusCallback(GtkWidget* widget, GdkEventFocus* event);
    virtual gboolean keyCallback(GtkWidget* widget, GdkEventKey* event);
    virtual gboolean drawCallback(GtkWidget* widget, GdkEventExpose* event);
    virtual gboolean constantTimeoutCallback();
    virtual gboolean singleTimeoutCallback();
    virtual gboolean hoverTimeoutCallback();
    virtual gboolean destroyCallback(GtkWidget* widget, GdkEvent* event);
    // 17: a window marked with deleteAfter is deleted, later, from the main loop;
    // otherwise the window's queue is processed, the window redrawn when a handler asked
    // for it, and its constant timer started or stopped as its work now asks.
    virtual void processMessageQueue();
    // 18-19, 21-24: each start cancels its own timer first; none starts once the widget
    // went.
    virtual void startHoverTimer();
    virtual void cancelHoverTimer();
    // 20: the widget, its back buffer of width x height (at least 1 x 1) and device, the
    // signals; the parent must be a GtkFixed.
    virtual void CreateWin(unsigned long style, bool flag, int x, int y, int width, int height, int virtualWidth,
                           int virtualHeight, GtkWidget* parent);
    virtual void StartConstantTimer(int ms);
    virtual void CancelConstantTimer();
    virtual void StartSingleTimer(int ms);
    virtual void CancelSingleTimer();
    // 25-28.
    virtual bool hasParentWindow();
    virtual GtkWidget* getParentWindow();
    virtual GtkWidget* getWindow();
    virtual void* getModule() { return nullptr; }
    // 29-35: show only records it (setWindowPos shows the widget); hide hides it.
    virtual void show();
    virtual void hide();
    virtual void disable();
    virtual void enable();
    virtual bool IsEnabled();
    virtual void update();
    virtual void updateParent();
    // 36: moves the widget to (x, y) unless either is negative, gives the back buffer the
    // visible size and shows the widget.
    virtual void setWindowPos(int x, int y, int width, int height, int leftOffset);
    // 37-41: points between the parent widget's coordinates, the screen and the monitor
    // that shows the parent (Toolkit::MonitorGeometry, as getScreenRect measures it);
    // false without a parent window.
    virtual bool windowToScreenCoordinates(V2OR::Point& point);
    virtual bool windowToScreenCoordinates(int& x, int& y);
    virtual bool windowToMonitorCoordinates(int& x, int& y);
    virtual bool windowToMonitorCoordinates(V2OR::Point& point);
    virtual bool monitorToClientCoordinates(int& x, int& y);
    // 42: the pointer's screen position; unchanged without a widget.
    virtual void getAbsoluteMouseCoordinates(int& x, int& y);
    // 43-45.
    virtual V2ORDevice* getDevice();
    virtual operator GtkWidget*();
    virtual void setFocus();
    // Whether the drawing widget exists and has its GDK window (events are forwarded to
    // the window's owner only then).
    virtual bool hasGdkWindow();

    // The back buffer takes the size (0 becomes 1), keeping what it showed.
    void resizeBackBuffer(int width, int height);
    // The back buffer's size (0 x 0 without one).
    void getBackBufferSize(int& width, int& height) const;
    // Mouse capture: nothing in this half.
    void CaptureMouse() {}
    void ReleaseMouse() {}

    // The window's rectangles (see V2ORLayoutWindow).
    static bool isWindow(GtkWidget* widget);
    static bool isVisible(GtkWidget* widget);
    static bool getWindowRect(GtkWidget* widget, V2OR::Rect* rect);
    static bool getFrameRect(GtkWidget* widget, V2OR::Rect* rect);
    static bool getMonitorRect(GtkWidget* widget, V2OR::Rect* rect);
    static bool getScreenRect(GtkWidget* widget, V2OR::Rect* rect);

    V2ORLayoutWindow* getInterface() const { return m_pInterface; }
    // The widgets went without the half: forgets them, their back buffer and timers; the
    // window stays inert until its owner deletes it.
    virtual void forgetWidgets();

protected:
    // The title of the drawing widget's GDK window, the popup half's too.
    static constexpr char kWindowTitle[] = "V2ORLayoutWindowPrivate::m_pWindow";

    // The window's handling of a configure event: the flexible children share the space
    // again, the queue is processed, and the window is redrawn unless its back buffer
    // already has the widget's size and nothing changed (`contentChanged` forces it).
    gboolean resized(GtkWidget* widget, GdkEventConfigure* event, bool contentChanged);
    // Connects the drawing widget's signals to the callbacks.
    void connectSignals();
    // The back buffer of the drawing widget's window, filled, tagged and with its device.
    void makeBackBuffer(int width, int height);
    // Stops the timers, releases the device and the back buffer.
    void releaseBackBufferAndTimers();
    // Connects a widget's "destroy_event" and "destroy" to the half (a popup's top-level
    // window as its drawing area).
    void watchWidget(GtkWidget* widget);

    V2ORLayoutWindow* m_pInterface = nullptr;
    GtkWidget* m_pWindow = nullptr;        // the drawing area
    GtkWidget* m_pParentWindow = nullptr;  // the GtkFixed it lies in, or the popup's parent
    V2ORDevice* m_pDevice = nullptr;       // owned, drawing into the back buffer
    GdkPixmap* m_pBackBuffer = nullptr;    // owned
    guint m_nConstantTimer = 0, m_nSingleTimer = 0, m_nHoverTimer = 0;
    bool m_bShown = false;
};
