// The window half's widget, back buffer, placement and coordinates.
#include "widgets/gtk/v2or_layout_window_private.h"

#include <algorithm>

#include "toolkit/gtk/monitor_geometry.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/gui_call.h"
#include "widgets/contract_check.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_device.h"
#include "widgets/v2or_layout_window.h"

namespace {

// The origin of the monitor that shows the widget; false while it has no GDK window.
bool MonitorOrigin(GtkWidget* widget, int& x, int& y)
{
    // Only a realized widget has a monitor. Without one, callers report failure.
    if (!widget || !gtk_widget_get_window(widget))
        return false;
    const GdkRectangle monitor = Toolkit::MonitorGeometry(widget);
    x = monitor.x;
    y = monitor.y;
    return true;
}

}  // namespace

V2ORLayoutWindowPrivate::V2ORLayoutWindowPrivate() = default;

V2ORLayoutWindowPrivate::~V2ORLayoutWindowPrivate()
{
    KM_ASSERT_GUI_THREAD();
    if (m_pWindow) {
        // Disconnected before the destroy, so its "destroy" signal does not run forgetWidgets
        // inside this destructor.
        g_signal_handlers_disconnect_by_data(m_pWindow, this);
        gtk_widget_destroy(m_pWindow);
        m_pWindow = nullptr;
    }
    // The timers are cancelled here as well, so no GLib callback reaches a half being freed.
    releaseBackBufferAndTimers();
}

void V2ORLayoutWindowPrivate::releaseBackBufferAndTimers()
{
    CancelConstantTimer();
    CancelSingleTimer();
    cancelHoverTimer();
    // The device draws into the back buffer, so it goes before the buffer is released.
    delete m_pDevice;
    m_pDevice = nullptr;
    if (m_pBackBuffer)
        g_object_unref(m_pBackBuffer);
    m_pBackBuffer = nullptr;
}

void V2ORLayoutWindowPrivate::init(V2ORLayoutWindow* window, void*)
{
    // The module handle is ignored.
    m_pInterface = window;
}

void V2ORLayoutWindowPrivate::SetVirtualSize(int width, int height)
{
    // Only the element half reacts: the content device is dropped and made anew at the next draw.
    V2ORLayoutElementPrivate::SetVirtualSize(width, height);
}

void V2ORLayoutWindowPrivate::processMessageQueue()
{
    V2ORLayoutWindow* window = m_pInterface;
    if (!window)
        return;
    if (window->IsDeleteAfter()) {
        // Never from inside the window's own signal or timer: from the main loop, later.
        Toolkit::queueGUICall([window, alive = window->aliveToken()] {
            if (!alive.expired())
                delete window;
        });
        return;
    }
    // Taken before the handlers run, since they may delete the window.
    const auto alive = window->aliveToken();
    bool redraw = false;
    // A redraw happens only when the queue was processed and a handler asked for one.
    if (window->ProcessMessageQueue(redraw) && redraw && !alive.expired())
        window->Redraw(true);
    // What the handlers did may have given the window work for ticks, or taken its last.
    if (!alive.expired())
        window->UpdateConstantTimer();
}

void V2ORLayoutWindowPrivate::CreateWin(unsigned long, bool flag, int x, int y, int width, int height,
                                        int virtualWidth, int virtualHeight, GtkWidget* parent)
{
    KM_ASSERT_GUI_THREAD();
    TK_LOG("%d %d %d %d %d %d %d %p\n", flag, x, y, width, height, virtualWidth, virtualHeight,
           static_cast<void*>(parent));
    // Clamped so an empty window still gets a 1 x 1 back buffer; the size request uses the clamped
    // sizes too.
    width = std::max(width, 1);
    height = std::max(height, 1);
    m_pParentWindow = parent;
    // The parent must be a GtkFixed: the base create puts the widget into it with gtk_fixed_put.
    V2OR_REQUIRE(parent && GTK_IS_FIXED(parent), "GTK_IS_FIXED(m_pParentWindow)");
    // Virtual: the popup half makes its own top-level here. When create leaves no widget, nothing
    // more is set up.
    create(x, y);
    if (!m_pWindow)
        return;
    makeBackBuffer(width, height);
    gtk_widget_set_size_request(m_pWindow, width, height);
    // Without these masks the drawing area would not receive the motion, button, key and crossing
    // events whose handlers are connected next.
    gtk_widget_add_events(m_pWindow, GDK_POINTER_MOTION_MASK | GDK_BUTTON_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                         GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                         GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    connectSignals();
}

void V2ORLayoutWindowPrivate::create(int x, int y)
{
    KM_ASSERT_GUI_THREAD();
    m_pWindow = gtk_drawing_area_new();
    gtk_widget_set_app_paintable(m_pWindow, TRUE);
    gtk_widget_set_double_buffered(m_pWindow, FALSE);
    gtk_widget_set_can_focus(m_pWindow, TRUE);  // Return reaches a focused window
    gtk_fixed_put(GTK_FIXED(m_pParentWindow), m_pWindow, x, y);
    // Realized now, so makeBackBuffer can read its GDK window.
    gtk_widget_realize(m_pWindow);
    gdk_window_set_title(gtk_widget_get_window(m_pWindow), kWindowTitle);
}

void V2ORLayoutWindowPrivate::makeBackBuffer(int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = gtk_widget_get_window(m_pWindow);
    // Depth -1 matches the widget's window, so the expose handler can copy the buffer onto it.
    m_pBackBuffer = gdk_pixmap_new(window, width, height, -1);
    // The tag ties the buffer to the widget's window, so drawing into it can find the window to
    // repaint.
    V2OR::SetZvrWindow(m_pBackBuffer, window);
    if (m_pDevice)
        m_pDevice->set(new V2ORDevicePrivate(m_pBackBuffer));
    else
        m_pDevice = new V2ORDevice(new V2ORDevicePrivate(m_pBackBuffer));
    // Filled with the device gc's foreground, so a new buffer shows none of the pixmap's prior
    // memory.
    gdk_draw_rectangle(m_pBackBuffer, m_pDevice->get()->gc(), TRUE, 0, 0, width, height);
}

void V2ORLayoutWindowPrivate::getBackBufferSize(int& width, int& height) const
{
    KM_ASSERT_GUI_THREAD();
    // Zeroed first, so a missing buffer reads as 0 x 0.
    width = height = 0;
    if (m_pBackBuffer)
        gdk_drawable_get_size(m_pBackBuffer, &width, &height);
}

void V2ORLayoutWindowPrivate::resizeBackBuffer(int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    // Without a realized window no new buffer can be made, so an unrealized widget keeps the
    // buffer it has.
    if (!m_pWindow || !gtk_widget_get_window(m_pWindow) || !m_pBackBuffer)
        return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    int oldWidth = 0, oldHeight = 0;
    getBackBufferSize(oldWidth, oldHeight);
    // An unchanged size makes no new buffer and copies nothing.
    if (oldWidth == width && oldHeight == height)
        return;
    GdkPixmap* old = m_pBackBuffer;
    makeBackBuffer(width, height);
    // The old content is kept at the origin. Growing from 100 x 50 to 120 x 50 leaves columns 100
    // to 119 with the fill; shrinking crops.
    gdk_draw_drawable(m_pBackBuffer, m_pDevice->get()->gc(), old, 0, 0, 0, 0, oldWidth, oldHeight);
    g_object_unref(old);
}

void V2ORLayoutWindowPrivate::setWindowPos(int x, int y, int width, int height, int leftOffset)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWindow)
        return;
    // A negative coordinate leaves the widget where it is: (-1, 20) does not move it.
    if (x >= 0 && y >= 0) {
        TK_LOG("moving window: %d %d -> %d %d\n", -1, -1, x, y);
        gtk_fixed_move(GTK_FIXED(m_pParentWindow), m_pWindow, x, y);
    }
    int bufferWidth = 0, bufferHeight = 0;
    getBackBufferSize(bufferWidth, bufferHeight);
    // Compared as the back buffer is made: an empty window has a 1 x 1 one.
    if (bufferWidth != std::max(width, 1) || bufferHeight != std::max(height, 1)) {
        TK_LOG("%d %d %d %d %d\n", x, y, width, height, leftOffset);
        gtk_widget_set_size_request(m_pWindow, width, height);
        resizeBackBuffer(width, height);
        // An unrealized widget (its container just moved to another window) keeps its
        // buffer: the redraw would come back here at once. Its configure event redraws.
        getBackBufferSize(bufferWidth, bufferHeight);
        // False when resizeBackBuffer made no new buffer, as for an unrealized widget; then no
        // redraw runs here.
        const bool resized = bufferWidth == std::max(width, 1) && bufferHeight == std::max(height, 1);
        // Redraw may delete the window and this half with it, so the token is read afterwards.
        const auto alive = m_pInterface->aliveToken();
        if (resized)
            m_pInterface->Redraw(true);
        if (alive.expired() || !m_pWindow)
            return;
    }
    // The widget is shown even when show was never called; m_bShown is not checked here.
    if (!gtk_widget_get_visible(m_pWindow))
        gtk_widget_show(m_pWindow);
}

void V2ORLayoutWindowPrivate::forgetWidgets()
{
    KM_ASSERT_GUI_THREAD();
    TK_LOG("the window's widget went\n");
    if (m_pWindow)
        g_signal_handlers_disconnect_by_data(m_pWindow, this);
    // The widget is only forgotten, not destroyed: it is already going.
    m_pWindow = nullptr;
    releaseBackBufferAndTimers();
}

bool V2ORLayoutWindowPrivate::hasParentWindow()
{
    // The pointer converts to bool: true for any parent widget.
    return m_pParentWindow;
}

GtkWidget* V2ORLayoutWindowPrivate::getParentWindow()
{
    return m_pParentWindow;
}

GtkWidget* V2ORLayoutWindowPrivate::getWindow()
{
    return m_pWindow;
}

void V2ORLayoutWindowPrivate::show()
{
    m_bShown = true;
}

void V2ORLayoutWindowPrivate::hide()
{
    KM_ASSERT_GUI_THREAD();
    m_bShown = false;
    if (m_pWindow)
        gtk_widget_hide(m_pWindow);
}

void V2ORLayoutWindowPrivate::disable()
{
    KM_ASSERT_GUI_THREAD();
    if (m_pWindow)
        gtk_widget_set_sensitive(m_pWindow, FALSE);
}

void V2ORLayoutWindowPrivate::enable()
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWindow)
        return;
    // enable also shows the widget, while disable does not hide it.
    gtk_widget_show(m_pWindow);
    gtk_widget_set_sensitive(m_pWindow, TRUE);
}

bool V2ORLayoutWindowPrivate::IsEnabled()
{
    KM_ASSERT_GUI_THREAD();
    return m_pWindow && gtk_widget_is_sensitive(m_pWindow);
}

void V2ORLayoutWindowPrivate::update()
{
    KM_ASSERT_GUI_THREAD();
    if (m_pWindow)
        gtk_widget_queue_draw(m_pWindow);
}

void V2ORLayoutWindowPrivate::updateParent()
{
    KM_ASSERT_GUI_THREAD();
    if (m_pParentWindow)
        gtk_widget_queue_draw(m_pParentWindow);
}

void V2ORLayoutWindowPrivate::setFocus()
{
    KM_ASSERT_GUI_THREAD();
    if (m_pWindow)
        gtk_widget_grab_focus(m_pWindow);
}

bool V2ORLayoutWindowPrivate::hasGdkWindow()
{
    KM_ASSERT_GUI_THREAD();
    return m_pWindow && gtk_widget_get_window(m_pWindow);
}

bool V2ORLayoutWindowPrivate::windowToScreenCoordinates(V2OR::Point& point)
{
    return windowToScreenCoordinates(point.x, point.y);
}

bool V2ORLayoutWindowPrivate::windowToScreenCoordinates(int& x, int& y)
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = m_pParentWindow ? gtk_widget_get_window(m_pParentWindow) : nullptr;
    if (!window)
        return false;
    gint originX = 0, originY = 0;
    // The origin of the parent's GDK window is in root coordinates: a parent at (200, 100) turns
    // the point (10, 5) into (210, 105).
    gdk_window_get_origin(window, &originX, &originY);
    x += originX;
    y += originY;
    return true;
}

bool V2ORLayoutWindowPrivate::windowToMonitorCoordinates(int& x, int& y)
{
    KM_ASSERT_GUI_THREAD();
    int monitorX = 0, monitorY = 0;
    // When only the monitor lookup fails, x and y have already been moved to screen coordinates.
    if (!windowToScreenCoordinates(x, y) || !MonitorOrigin(m_pParentWindow, monitorX, monitorY))
        return false;
    // A screen point (2100, 50) on a monitor whose origin is (1920, 0) becomes (180, 50).
    x -= monitorX;
    y -= monitorY;
    return true;
}

bool V2ORLayoutWindowPrivate::windowToMonitorCoordinates(V2OR::Point& point)
{
    return windowToMonitorCoordinates(point.x, point.y);
}

bool V2ORLayoutWindowPrivate::monitorToClientCoordinates(int& x, int& y)
{
    KM_ASSERT_GUI_THREAD();
    int monitorX = 0, monitorY = 0;
    if (!MonitorOrigin(m_pParentWindow, monitorX, monitorY))
        return false;
    // Adds the monitor origin: (180, 50) on a monitor at (1920, 0) becomes (2100, 50).
    x += monitorX;
    y += monitorY;
    return true;
}

void V2ORLayoutWindowPrivate::getAbsoluteMouseCoordinates(int& x, int& y)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWindow)
        return;
    // Reads the pointer in root coordinates of the widget's display; the screen and the modifier
    // state are not asked for.
    gdk_display_get_pointer(gtk_widget_get_display(m_pWindow), nullptr, &x, &y, nullptr);
}

V2ORDevice* V2ORLayoutWindowPrivate::getDevice()
{
    return m_pDevice;
}

V2ORLayoutWindowPrivate::operator GtkWidget*()
{
    return m_pWindow;
}
