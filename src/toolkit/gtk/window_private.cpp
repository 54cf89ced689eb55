// The life, geometry, state, listeners and event translation of a window's GTK half.
// Drawing is in window_drawing.cpp, repaint requests in window_repaint.cpp.
#include "toolkit/gtk/window_private.h"

#include <algorithm>
#include <vector>

#include "platform/errors/km_assert.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gtk/monitor_geometry.h"
#include "toolkit/gui_thread.h"
#include "toolkit/keyboard.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/messages/message_listener.h"
#include "toolkit/messages/messages.h"
#include "toolkit/windows/window.h"

namespace Toolkit {

// The repaint target and alive flag are shared pointers, so a queued repaint request or a listener
// walk can keep them after the half is deleted. The flag starts true, and only the destructor
// clears it.
WindowPrivate::WindowPrivate(Window* window)
    : m_pWindow(window), m_repaint(std::make_shared<RepaintTarget>()), m_alive(std::make_shared<bool>(true))
{
    TK_TRACE();
}

WindowPrivate::~WindowPrivate()
{
    TK_TRACE();
    // A leftover widget is torn down first. The alive flag is cleared next, so a paint or listener
    // walk further up the stack stops after its current call instead of reading freed members. The
    // clip regions are freed last.
    if (m_pWidget) {
        TK_LOG("WARNING: deleted with its widget, destroying it\n");
        // The qualified call binds to this class's _destroy. It runs forgetWidgets, disconnects
        // the signal handlers and drops the references before the GTK widget goes.
        WindowPrivate::_destroy();
    }
    *m_alive = false;
    if (m_pClipRegion) {
        KM_ASSERT_GUI_THREAD();
        gdk_region_destroy(m_pClipRegion);
    }
    if (m_pAppliedClip)
        gdk_region_destroy(m_pAppliedClip);
}

GtkWidget* WindowPrivate::container() const
{
    // Window, then its main window, then that main window's container: a null at any step gives
    // null, and the error is logged.
    MainWindow* mainWindow = m_pWindow ? m_pWindow->getMainWindow() : nullptr;
    GtkWidget* fixed = mainWindow ? mainWindow->get()->getContainer() : nullptr;
    if (!fixed)
        TK_LOG("ERROR: the main window has no container yet\n");
    return fixed;
}

GtkWidget* WindowPrivate::newLayout(int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    // Sinking the floating reference gives the half a reference of its own. forgetWidgets drops
    // it, and the container takes its own in gtk_fixed_put.
    g_object_ref_sink(layout);
    gtk_widget_set_app_paintable(layout, TRUE);
    gtk_widget_set_double_buffered(layout, FALSE);
    GdkColor white = {0, 0xFFFF, 0xFFFF, 0xFFFF};
    // The colour is allocated in the system colormap so its pixel value is set before the
    // background uses it.
    gdk_colormap_alloc_color(gdk_colormap_get_system(), &white, FALSE, TRUE);
    gtk_widget_modify_bg(layout, GTK_STATE_NORMAL, &white);
    // Negative sizes are clamped, so newLayout(-5, 30) makes a 0x30 layout.
    gtk_layout_set_size(GTK_LAYOUT(layout), std::max(width, 0), std::max(height, 0));
    gtk_widget_show(layout);
    return layout;
}

void WindowPrivate::setRequestedSize(GtkWidget* widget, int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    // Example: setRequestedSize(w, -1, 40) requests 0x40. The layout's own size is set on
    // m_pWidget, which need not be `widget` when topWidget is another widget.
    width = std::max(width, 0);
    height = std::max(height, 0);
    gtk_widget_set_size_request(widget, width, height);
    // The bin window is as large as the layout's own size at least: it follows, so a
    // window made smaller and then larger again is drawn at the new size.
    if (m_pWidget)
        gtk_layout_set_size(GTK_LAYOUT(m_pWidget), width, height);
}

void WindowPrivate::adoptWidget(GtkWidget* layout, GtkWidget* top)
{
    KM_ASSERT_GUI_THREAD();
    m_pWidget = layout;
    m_pWatched = top;
    // Watching `top` means a destroy by the container reaches widgetDestroyedCallback. `top` is
    // the widget that the container tears down, which may differ from the layout.
    m_destroyWatch = g_signal_connect(top, "destroy", G_CALLBACK(widgetDestroyedCallback), this);
    std::lock_guard<std::mutex> lock(m_repaint->mutex);
    m_repaint->widget = layout;
    m_repaint->half = this;
    // Raising the generation under the mutex makes any request still queued for a previous widget
    // see a stale generation and draw nothing.
    ++m_repaint->generation;
}

void WindowPrivate::widgetDestroyedCallback(GtkWidget*, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    KM_ASSERT(data);
    auto* self = static_cast<WindowPrivate*>(data);
    TK_LOG_STATIC("the widget went with its container\n");
    // The widget is already being destroyed, so the half only lets go of its pointers and
    // references; it destroys nothing itself.
    self->forgetWidgets();
}

void WindowPrivate::disconnectHandlers()
{
    KM_ASSERT_GUI_THREAD();
    for (gulong& id : m_handlers) {
        if (id && m_pWidget)
            g_signal_handler_disconnect(m_pWidget, id);
        // Ids are zeroed even when there is no widget, so a later pass never disconnects an id
        // twice.
        id = 0;
    }
}

void WindowPrivate::forgetWidgets()
{
    KM_ASSERT_GUI_THREAD();
    {
        // The repaint target is cleared first and under its mutex, so a request that comes due
        // from now on finds no widget, whatever happens below.
        std::lock_guard<std::mutex> lock(m_repaint->mutex);
        m_repaint->widget = nullptr;
        m_repaint->half = nullptr;
        ++m_repaint->generation;
    }
    if (m_pWatched && m_destroyWatch)
        g_signal_handler_disconnect(m_pWatched, m_destroyWatch);
    m_destroyWatch = 0;
    m_pWatched = nullptr;
    // Handlers are disconnected while m_pWidget is still set, because disconnectHandlers needs it.
    // A second call finds every field already null or zero and only raises the generation again.
    disconnectHandlers();
    m_transfer.reset();
    m_bPictureDrawn = false;
    if (m_pGC)
        g_object_unref(m_pGC);
    m_pGC = nullptr;
    if (m_pWidget)
        g_object_unref(m_pWidget);
    m_pWidget = nullptr;
}

void WindowPrivate::setWindow(Window* other)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    GtkWidget* widget = other ? other->get() : nullptr;
    // Taking the widget already held does nothing. A null `other` only destroys the current
    // widget.
    if (widget == m_pWidget)
        return;
    if (m_pWidget)
        _destroy();
    if (!widget)
        return;
    // The half takes a reference of its own on the other window's widget and watches it as both
    // layout and top widget.
    g_object_ref(widget);
    adoptWidget(widget, widget);
}

bool WindowPrivate::prepareCreate(int x, int y, int width, int height, bool* result, GtkWidget** fixed)
{
    *result = false;
    // Both out-parameters are written before any return, except `fixed`, which is written only
    // past the checks. Callers read `fixed` only when the result is true.
    if (!m_pWindow || !m_pWindow->getMainWindow()) {
        TK_LOG("ERROR: no parent mainwindow, cannot create\n");
        return false;
    }
    TK_LOG("(%d %d %d %d)\n", x, y, width, height);
    // A created window is moved and resized instead of rebuilt. Example: create(10, 20, 100, 50)
    // on a live window moves it to (10, 20) at 100x50, and create returns move's result.
    if (m_pWidget) {
        *result = move(x, y, width, height);
        return false;
    }
    *fixed = container();
    return *fixed != nullptr;
}

void WindowPrivate::connectLayoutSignals(GtkWidget* layout, GCallback keyHandler)
{
    KM_ASSERT_GUI_THREAD();
    m_handlers[kExpose] = g_signal_connect(layout, "expose_event", G_CALLBACK(drawCallback), this);
    m_handlers[kMotion] = g_signal_connect(layout, "motion_notify_event", G_CALLBACK(motionCallback), this);
    m_handlers[kPress] = g_signal_connect(layout, "button_press_event", G_CALLBACK(buttonCallback), this);
    m_handlers[kRelease] = g_signal_connect(layout, "button_release_event", G_CALLBACK(buttonCallback), this);
    m_handlers[kKeyPress] = g_signal_connect(layout, "key_press_event", keyHandler, this);
    m_handlers[kKeyRelease] = g_signal_connect(layout, "key_release_event", keyHandler, this);
    m_handlers[kScroll] = g_signal_connect(layout, "scroll_event", G_CALLBACK(scrollCallback), this);
}

bool WindowPrivate::create(int x, int y, int width, int height, bool focus, bool asDefault)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    bool created = false;
    GtkWidget* fixed = nullptr;
    if (!prepareCreate(x, y, width, height, &created, &fixed))
        return created;

    GtkWidget* layout = newLayout(width, height);
    gtk_widget_add_events(layout, kEventMask);
    if (focus)
        gtk_widget_set_can_focus(layout, TRUE);
    if (asDefault)
        gtk_widget_set_can_default(layout, TRUE);
    connectLayoutSignals(layout, G_CALLBACK(keyCallback));
    // The handlers and the repaint target are set up before the layout is placed, so its first
    // expose already reaches a connected half.
    adoptWidget(layout, layout);

    gtk_fixed_put(GTK_FIXED(fixed), layout, x, y);
    setRequestedSize(layout, width, height);
    // Focus and default are grabbed only after gtk_fixed_put, once the layout sits in the main
    // window's widget tree.
    if (focus)
        gtk_widget_grab_focus(layout);
    if (asDefault)
        gtk_widget_grab_default(layout);
    // The window rect keeps only the size, with its origin at 0,0. The position lives in the
    // container alone.
    m_rect = {0, 0, width, height};
    gc();
    return true;
}

bool WindowPrivate::isCreated()
{
    return m_pWidget != nullptr;
}

bool WindowPrivate::isVisible()
{
    KM_ASSERT_GUI_THREAD();
    // gtk_widget_get_visible reports the widget's own shown flag, not whether its parents are
    // shown.
    return m_pWidget && gtk_widget_get_visible(topWidget());
}

// The teardown runs through a toolkit message to a listener of its own, which is
// registered nowhere: on the GUI thread the message is handled at once, from any other
// thread it is refused and the widget stays.
bool WindowPrivate::destroy()
{
    class DestroyListener : public MessageListener {
    public:
        explicit DestroyListener(WindowPrivate* half) : m_half(half) {}
        // The listener's only handler, onDestroy, is what actually tears the widget down.
        bool onDestroy(Window*) override { return m_half->_destroy(); }

    private:
        WindowPrivate* m_half;
    };
    DestroyListener listener(this);
    MessageDestroy message(m_pWindow);
    message.sendTo(&listener);
    // The result is true whether or not the message was handled.
    return true;
}

bool WindowPrivate::_destroy()
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    if (!m_pWidget)
        return true;
    GtkWidget* top = topWidget();
    // The extra reference keeps `top` alive across forgetWidgets, which drops the half's reference
    // and the destroy watch. gtk_widget_destroy then runs with no callback into this half, and the
    // last unref balances it.
    g_object_ref(top);
    forgetWidgets();
    gtk_widget_destroy(top);
    g_object_unref(top);
    return true;
}

bool WindowPrivate::resize(int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget)
        return false;
    TK_LOG("(%d %d)\n", width, height);
    applySize(width, height);
    return true;
}

void WindowPrivate::applySize(int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    int requestedWidth = 0, requestedHeight = 0;
    gtk_widget_get_size_request(topWidget(), &requestedWidth, &requestedHeight);
    // Compared with clamped values, so a request of -3 while the current request is 0 changes
    // nothing. m_rect takes the values as given. Example: with 100x50 requested, applySize(120,
    // 50) sets 120x50 and m_rect {0, 0, 120, 50}.
    if (requestedWidth != std::max(width, 0) || requestedHeight != std::max(height, 0)) {
        setRequestedSize(topWidget(), width, height);
        m_rect = {0, 0, width, height};
    }
}

bool WindowPrivate::move(int x, int y, int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    if (!m_pWidget)
        return false;
    TK_LOG("(%d %d %d %d)\n", x, y, width, height);
    GtkWidget* top = topWidget();
    GtkWidget* fixed = gtk_widget_get_parent(top);
    // Only a top widget inside a GtkFixed moves; otherwise neither position nor size changes.
    if (!fixed || !GTK_IS_FIXED(fixed))
        return false;
    gtk_fixed_move(GTK_FIXED(fixed), top, x, y);
    applySize(width, height);
    return true;
}

bool WindowPrivate::setShown(bool shown)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget)
        return false;
    // Showing and hiding act on the top widget, while sensitivity below acts on the layout itself.
    if (shown)
        gtk_widget_show(topWidget());
    else
        gtk_widget_hide(topWidget());
    return true;
}

bool WindowPrivate::setSensitive(bool sensitive)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget)
        return false;
    gtk_widget_set_sensitive(m_pWidget, sensitive);
    return true;
}

bool WindowPrivate::show()
{
    TK_TRACE();
    return setShown(true);
}

bool WindowPrivate::hide()
{
    TK_TRACE();
    return setShown(false);
}

bool WindowPrivate::enable()
{
    TK_TRACE();
    return setSensitive(true);
}

bool WindowPrivate::disable()
{
    TK_TRACE();
    return setSensitive(false);
}

void WindowPrivate::getRect(Rect* rect)
{
    if (rect)
        *rect = m_rect;
}

void WindowPrivate::getFrameRect(Rect* rect)
{
    // The frame rect is the same rect as the client rect.
    if (rect)
        *rect = m_rect;
}

void WindowPrivate::windowToScreenCoordinates(Point*)
{
}

void WindowPrivate::screenToWindowCoordinates(Point*)
{
}

void WindowPrivate::getCursorPosition(Point* point)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget || !point)
        return;
    gint x = 0, y = 0;
    // gdk_display_get_pointer reports the pointer in root-window (screen) coordinates, not in the
    // window's own coordinates.
    gdk_display_get_pointer(gtk_widget_get_display(m_pWidget), nullptr, &x, &y, nullptr);
    *point = Point(x, y);
}

void WindowPrivate::setCursorPosition(Point*)
{
    TK_TRACE();
}

void WindowPrivate::getMonitorRect(Rect* rect)
{
    KM_ASSERT_GUI_THREAD();
    if (!rect)
        return;
    // The rect holds only the monitor's size; its origin is always 0,0.
    const GdkRectangle monitor = MonitorGeometry(m_pWidget ? topWidget() : nullptr);
    *rect = {0, 0, monitor.width, monitor.height};
}

bool WindowPrivate::setFocus()
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    if (!m_pWidget)
        return false;
    // The widget is made focusable first, because GTK ignores a focus grab on a widget that cannot
    // take focus.
    gtk_widget_set_can_focus(m_pWidget, TRUE);
    gtk_widget_grab_focus(m_pWidget);
    return true;
}

bool WindowPrivate::lockKeyboard()
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    GdkWindow* window = m_pWidget ? gtk_widget_get_window(m_pWidget) : nullptr;
    if (!window)
        return false;
    // This needs a realized GdkWindow. With owner_events FALSE, every key goes to this window, and
    // the result is true only when the grab succeeds.
    return gdk_keyboard_grab(window, FALSE, GDK_CURRENT_TIME) == GDK_GRAB_SUCCESS;
}

// Only the window's own grab goes: a grab that another window of the program took since
// (a popup, a menu of the browser around the plug-in) stays with it. A window that has
// gone took its grab with it.
bool WindowPrivate::releaseKeyboard()
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    GdkWindow* window = m_pWidget ? gtk_widget_get_window(m_pWidget) : nullptr;
    // Without a realized window there is nothing to release, and the call still reports success.
    if (!window)
        return true;
    GdkDisplay* display = gtk_widget_get_display(m_pWidget);
    GdkWindow* grabWindow = nullptr;
    if (gdk_keyboard_grab_info_libgtk_only(display, &grabWindow, nullptr) && grabWindow == window)
        gdk_display_keyboard_ungrab(display, GDK_CURRENT_TIME);
    return true;
}

bool WindowPrivate::sendPeriodicMessage(unsigned int, unsigned int)
{
    return true;
}

bool WindowPrivate::killPeriodicMessage(unsigned int)
{
    return true;
}

bool WindowPrivate::redraw()
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pWidget)
        return false;
    // This queues the whole widget; the redraw comes later through drawCallback's expose.
    gtk_widget_queue_draw(m_pWidget);
    return true;
}

GtkWidget* WindowPrivate::get()
{
    return m_pWidget;
}

// ---- Listeners ----

void WindowPrivate::registerListener(MessageListener* listener, bool atFront)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    TK_LOG("registering %p\n", static_cast<void*>(listener));
    // Registration happens on the GUI thread, like every walk, so a snapshot taken by
    // forEachListener never races with it.
    m_listeners.add(listener, atFront);
}

void WindowPrivate::removeListener(MessageListener* listener)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    m_listeners.remove(listener);
}

void WindowPrivate::removeAllListeners()
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    m_listeners.clear();
}

// ---- Dispatchers ----

bool WindowPrivate::_mouseMove(int x, int y, DWORD buttons)
{
    if (!m_pWidget)
        return false;
    forEachListener([&](MessageListener* listener) { listener->onMouseMove(x, y, buttons); });
    return true;
}

bool WindowPrivate::_mouseButtonDown(int x, int y, DWORD button)
{
    if (!m_pWidget)
        return false;
    forEachListener([&](MessageListener* listener) { listener->onMouseButtonDown(x, y, button); });
    return true;
}

bool WindowPrivate::_mouseButtonUp(int x, int y, DWORD button)
{
    if (!m_pWidget)
        return false;
    forEachListener([&](MessageListener* listener) { listener->onMouseButtonUp(x, y, button); });
    return true;
}

bool WindowPrivate::_mouseScroll(int x, int y, int delta)
{
    // Unlike the pointer dispatchers, this runs whether or not a widget is held, as do the focus
    // dispatchers below.
    forEachListener([&](MessageListener* listener) { listener->onMouseScroll(x, y, delta); });
    return true;
}

bool WindowPrivate::dispatchKey(unsigned int keyval, unsigned int keyCode, bool down)
{
    if (!m_pWidget)
        return false;
    forEachListener([&](MessageListener* listener) {
        // The key table is consulted for each listener. A key without a virtual-key code (0)
        // reaches none of them, yet the call still returns true.
        const unsigned int vk = Keyboard::convert(keyval);
        if (vk == 0)
            return;
        if (down)
            listener->onKeyDown(vk, keyCode);
        else
            listener->onKeyUp(vk, keyCode);
    });
    return true;
}

bool WindowPrivate::_keyDown(unsigned int keyval, unsigned int keyCode)
{
    return dispatchKey(keyval, keyCode, true);
}

bool WindowPrivate::_keyUp(unsigned int keyval, unsigned int keyCode)
{
    return dispatchKey(keyval, keyCode, false);
}

bool WindowPrivate::_killFocus(KeyboardLoss how)
{
    forEachListener([how](MessageListener* listener) { listener->onKillFocus(how); });
    return true;
}

bool WindowPrivate::_setFocus()
{
    forEachListener([](MessageListener* listener) { listener->onSetFocus(); });
    return true;
}

bool WindowPrivate::_draw(GdkEventExpose* event)
{
    if (!m_pWidget)
        return false;
    // drawCallback calls this only for the last expose of a series, and the event's region then
    // gives the damage.
    paint(paintAreas(event->region, event->area));
    return true;
}

std::vector<Rect> WindowPrivate::paintAreas(const GdkRegion* region, const GdkRectangle& box) const
{
    // A region of many small pieces is painted as its box: each piece costs a pass.
    constexpr int kMostRectangles = 16;
    GdkRectangle* pieces = nullptr;
    int count = 0;
    if (m_bPaintsRectangles && region)
        gdk_region_get_rectangles(region, &pieces, &count);
    std::vector<Rect> areas;
    // Rects hold edges. A piece at x 10, y 5, 20 by 8 becomes {10, 5, 30, 13}. With 17 pieces, or
    // with rectangles not requested (count stays 0), the box is painted instead.
    if (count > 0 && count <= kMostRectangles) {
        for (int i = 0; i < count; ++i)
            areas.push_back({pieces[i].x, pieces[i].y, pieces[i].x + pieces[i].width, pieces[i].y + pieces[i].height});
    } else {
        areas.push_back({box.x, box.y, box.x + box.width, box.y + box.height});
    }
    g_free(pieces);
    return areas;
}

void WindowPrivate::paint(const std::vector<Rect>& areas)
{
    // A local copy is used because m_alive itself goes with the half if a listener deletes it.
    std::shared_ptr<bool> alive = m_alive;
    ++m_nPainting;
    for (const Rect& area : areas) {
        forEachListener([&](MessageListener* listener) {
            Rect copy = area;  // a handler may change the rect it gets
            listener->onPaint(&copy);
        });
        if (!*alive)
            return;
    }
    --m_nPainting;
    // The pictures go to the X server now, when no listener holds a lock of its own.
    if (m_nPainting == 0)
        flushPictures();
}

// ---- GTK callbacks ----

DWORD WindowPrivate::buttonsFromState(guint state)
{
    // Example: a state with button 1 and button 2 held gives 1 | 4 = 5.
    return ((state & GDK_BUTTON1_MASK) ? 1u : 0u) | ((state & GDK_BUTTON3_MASK) ? 2u : 0u) |
           ((state & GDK_BUTTON2_MASK) ? 4u : 0u);
}

DWORD WindowPrivate::buttonBit(guint button)
{
    switch (button) {
    case 1:
        return 1;
    case 3:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

gboolean WindowPrivate::drawCallback(GtkWidget*, GdkEventExpose* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    KM_ASSERT(data);
    // A positive count means more exposes of the same series follow; only the last one paints.
    // FALSE lets GTK's other handlers run.
    if (event->count == 0)
        static_cast<WindowPrivate*>(data)->_draw(event);
    return FALSE;
}

gboolean WindowPrivate::motionCallback(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    KM_ASSERT(data);
    // Coordinates are truncated to whole pixels. FALSE lets the motion event go on to the parent
    // widgets.
    static_cast<WindowPrivate*>(data)->_mouseMove(static_cast<int>(event->x), static_cast<int>(event->y),
                                                  buttonsFromState(event->state));
    return FALSE;
}

gboolean WindowPrivate::buttonCallback(GtkWidget*, GdkEventButton* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    KM_ASSERT(data);
    TK_TRACE_STATIC();
    auto* self = static_cast<WindowPrivate*>(data);
    const int x = static_cast<int>(event->x);
    const int y = static_cast<int>(event->y);
    // Double and triple clicks match neither type and are dropped. Buttons past the third are
    // still dispatched with bit 0. TRUE stops propagation.
    if (event->type == GDK_BUTTON_PRESS)
        self->_mouseButtonDown(x, y, buttonBit(event->button));
    else if (event->type == GDK_BUTTON_RELEASE)
        self->_mouseButtonUp(x, y, buttonBit(event->button));
    return TRUE;
}

gboolean WindowPrivate::scrollCallback(GtkWidget*, GdkEventScroll* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    KM_ASSERT(data);
    auto* self = static_cast<WindowPrivate*>(data);
    const int x = static_cast<int>(event->x);
    const int y = static_cast<int>(event->y);
    // Only vertical notches count, at 120 each; left and right scrolls are dropped but still
    // consumed.
    if (event->direction == GDK_SCROLL_UP)
        self->_mouseScroll(x, y, 120);
    else if (event->direction == GDK_SCROLL_DOWN)
        self->_mouseScroll(x, y, -120);
    return TRUE;
}

gboolean WindowPrivate::keyCallback(GtkWidget*, GdkEventKey* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    KM_ASSERT(data);
    TK_TRACE_STATIC();
    auto* self = static_cast<WindowPrivate*>(data);
    // Any event other than a release is treated as a press.
    if (event->type == GDK_KEY_RELEASE)
        self->_keyUp(event->keyval, event->hardware_keycode);
    else
        self->_keyDown(event->keyval, event->hardware_keycode);
    return TRUE;
}

// ---- Screen and client points ----

void ScreenToClient(GtkWidget* widget, Point* point)
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !point)
        return;
    gint x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    // gdk_window_get_origin gives the window's root position. Example: origin (200, 100) turns
    // screen point (250, 130) into (50, 30), and ClientToScreen does the reverse.
    point->x -= x;
    point->y -= y;
}

void ClientToScreen(GtkWidget* widget, Point* point)
{
    KM_ASSERT_GUI_THREAD();
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !point)
        return;
    gint x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    point->x += x;
    point->y += y;
}

}  // namespace Toolkit
