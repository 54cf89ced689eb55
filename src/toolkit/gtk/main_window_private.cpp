#include "toolkit/gtk/main_window_private.h"

#include "toolkit/gtk/gdk_x11.h"

#include <cstdint>

#include "toolkit/builtin_images.h"
#include "toolkit/gtk/monitor_geometry.h"
#include "toolkit/gtk/pixdata_pixbuf.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"

namespace Toolkit {

namespace {

// Margins kept free at the right and bottom of a main window placed away from x = 0.
constexpr int kWidthMargin = 45;
constexpr int kHeightMargin = 25;

void SetBackground(GtkWidget* widget, guint16 red, guint16 green, guint16 blue)
{
    GdkColor colour = {0, red, green, blue};
    gtk_widget_modify_bg(widget, GTK_STATE_NORMAL, &colour);
}

// The widgets of the main window are owned by GTK (toplevels, and the container inside
// them); a weak pointer forgets one that GTK finalizes, for instance when the browser
// destroys the socket that holds the plug.
void Watch(GtkWidget*& slot, GtkWidget* widget)
{
    slot = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&slot));
}

void Forget(GtkWidget*& slot)
{
    if (slot)
        g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
    slot = nullptr;
}

// The container is not double-buffered (the windows in it draw straight to the screen),
// so GDK leaves its background to it: each exposed area is cleared to the background.
gboolean ClearExposedArea(GtkWidget* widget, GdkEventExpose* event, gpointer)
{
    KM_ASSERT_GUI_THREAD();
    if (event->window == gtk_widget_get_window(widget))
        gdk_window_clear_area(event->window, event->area.x, event->area.y, event->area.width, event->area.height);
    return FALSE;
}

// Whether the window manager lays a window that asks for full screen over its monitor.
// twm does not, nor is there one on a bare X server: they would place it as any other
// window (twm at a place of its own choosing, in its frame).
bool WindowManagerDoesFullScreen(GdkScreen* screen)
{
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

// XSetInputFocus on a window that may have gone (the browser's windows may go before the
// plug-in's): its error arrives before the trap is removed (GTK 2's pop does not wait for
// it, and an error past the trap ends the process). False when it failed.
bool SetInputFocusTrapped(Display* display, ::Window window, int revertTo)
{
    gdk_error_trap_push();
    XSetInputFocus(display, window, revertTo, CurrentTime);
    gdk_flush();
    return gdk_error_trap_pop() == 0;
}

// Moves the container from one window into another, keeping it alive in between.
void MoveContainer(GtkWidget* container, GtkWidget* from, GtkWidget* to)
{
    g_object_ref(container);
    gtk_container_remove(GTK_CONTAINER(from), container);
    gtk_container_add(GTK_CONTAINER(to), container);
    g_object_unref(container);
}

}  // namespace

std::atomic<pthread_t> MainWindowPrivate::guiThread{0};
std::atomic<bool> MainWindowPrivate::s_guiThreadRecorded{false};
std::atomic<bool> MainWindowPrivate::s_hasDisplay{false};

void MainWindowPrivate::init()
{
    TK_TRACE_STATIC();
    guiThread.store(pthread_self());
    s_hasDisplay.store(gdk_display_get_default() != nullptr);
    s_guiThreadRecorded.store(true);
}

void MainWindowPrivate::deinit()
{
    TK_TRACE_STATIC();
}

bool MainWindowPrivate::isGUIThread()
{
    return s_guiThreadRecorded.load() && pthread_equal(guiThread.load(), pthread_self());
}

MainWindowPrivate::MainWindowPrivate(MainWindow* mainWindow) : m_pPublic(mainWindow)
{
    TK_TRACE();
}

MainWindowPrivate::~MainWindowPrivate()
{
    TK_TRACE();
    if (m_embedded || m_fullscreen || m_container)
        KM_ASSERT_GUI_THREAD();
    if (m_embedded && m_configureHandler)
        g_signal_handler_disconnect(m_embedded, m_configureHandler);
    m_configureHandler = 0;
    if (m_embedded && m_container && gtk_widget_get_parent(m_container) == m_embedded) {
        // The container and the child windows' widgets in it go with a temporary window,
        // so nothing of them is left in the page.
        GtkWidget* temporary = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        SetBackground(temporary, 0, 0, 0);
        gtk_widget_show(temporary);
        GtkWidget* container = m_container;
        Forget(m_container);
        MoveContainer(container, m_embedded, temporary);
        gtk_widget_show(temporary);
        gtk_widget_destroy(temporary);
    }
    // A popup window of our own goes too (else it would stay on the screen, empty); a
    // plug or a widget we were given is left to its owner.
    if (m_embedded && m_ownWindow) {
        GtkWidget* popup = m_embedded;
        Forget(m_embedded);
        gtk_widget_destroy(popup);
    }
    Forget(m_embedded);
    m_content = {-1, -1, -1, -1};
    if (m_fullscreen) {
        giveFocusBack();
        GtkWidget* fullscreen = m_fullscreen;
        Forget(m_fullscreen);
        Forget(m_container);
        gtk_widget_destroy(fullscreen);
    }
    Forget(m_container);
    if (m_parent && m_ownsParent)
        g_object_unref(m_parent);
}

void MainWindowPrivate::create(void* handle, int x, int y, int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    TK_LOG("%d %d %d %d\n", x, y, width, height);
    m_handle = handle;
    const auto xid = static_cast<GdkNativeWindow>(reinterpret_cast<uintptr_t>(handle));

    GtkWidget* existing = nullptr;
    bool parentFound = false;
    if (auto* found = static_cast<GdkWindow*>(gdk_xid_table_lookup(xid))) {
        gpointer userData = nullptr;
        gdk_window_get_user_data(found, &userData);
        if (userData && GTK_IS_SOCKET(userData)) {
            TK_LOG("Found GtkSocket, using XEmbed\n");
            m_xembed = true;
            m_ownWindow = false;
            parentFound = true;
        } else if (userData && GTK_IS_WIDGET(userData)) {
            TK_LOG("gtk widget already exists, using it as our window\n");
            existing = GTK_WIDGET(userData);
            m_ownWindow = false;
            parentFound = true;
        } else if (userData) {
            TK_LOG("GDK window's userdata is not GTK window. Strange.\n");
        } else {
            m_parent = found;
            parentFound = true;
        }
    }
    if (!parentFound) {
        TK_LOG("GDK parent window not found, creating one.\n");
        m_parent = gdk_window_foreign_new(xid);
        m_ownsParent = m_parent != nullptr;
        if (!m_parent)
            TK_LOG("Cannot create GDK parent window on XWindow %lu, will create a standalone window\n",
                   static_cast<unsigned long>(xid));
    }
    TK_LOG("GDK parent window is %p\n", static_cast<void*>(m_parent));

    if (m_xembed) {
        Watch(m_embedded, gtk_plug_new(xid));
        gtk_widget_realize(m_embedded);
    } else if (existing) {
        Watch(m_embedded, existing);
    } else {
        TK_LOG("creating new GTK mainwindow\n");
        Watch(m_embedded, gtk_window_new(GTK_WINDOW_POPUP));
        gtk_window_set_decorated(GTK_WINDOW(m_embedded), FALSE);
        gtk_widget_show(m_embedded);
        m_ownWindow = true;
    }

    SetBackground(m_embedded, 0xFFFF, 0xFFFF, 0xFFFF);
    gtk_widget_set_double_buffered(m_embedded, FALSE);
    gtk_widget_add_events(m_embedded, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    m_configureHandler = g_signal_connect(m_embedded, "configure-event", G_CALLBACK(resizeCallback), this);
    if (m_ownWindow)
        gtk_widget_set_size_request(m_embedded, width, height);
    m_content = {0, 0, width, height};
    m_embeddedX = m_embeddedY = 0;

    // The container has a window of its own: the child windows' widgets, its background
    // and its enter and leave events live in it.
    Watch(m_container, gtk_fixed_new());
    gtk_widget_set_has_window(m_container, TRUE);
    SetBackground(m_container, 0xFFFF, 0xFFFF, 0xFFFF);
    gtk_widget_set_size_request(m_embedded, width, height);
    gtk_widget_add_events(m_container, GDK_STRUCTURE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_widget_set_double_buffered(m_container, FALSE);
    g_signal_connect(m_container, "expose-event", G_CALLBACK(ClearExposedArea), nullptr);
    gtk_widget_show(m_container);
    gtk_container_add(GTK_CONTAINER(m_embedded), m_container);
    gtk_widget_show_all(m_embedded);

    if (m_ownWindow) {
        if (m_parent) {
            TK_LOG("reparenting GTK mainwindow\n");
            // The browser's window may have gone since it was handed over.
            GdkWindow* popup = gtk_widget_get_window(m_embedded);
            gdk_error_trap_push();
            gdk_window_hide(popup);
            gdk_window_reparent(popup, m_parent, 0, 0);
            gdk_window_show(popup);
            gdk_flush();
            if (gdk_error_trap_pop()) {
                TK_LOG("the browser's window has gone: the main window stays a window of its own\n");
                gdk_window_reparent(popup, nullptr, 0, 0);
                gdk_window_show(popup);
            }
        }
        gtk_widget_set_size_request(m_embedded, width, height);
    }
    m_pPublic->onCreate(width, height);
}

void MainWindowPrivate::doResize(int x, int y, int width, int height)
{
    TK_TRACE();
    const bool margins = x != 0 && !m_fullscreen;
    const int widthMargin = margins ? kWidthMargin : 0;
    const int heightMargin = margins ? kHeightMargin : 0;
    m_content = {x, y, x + width - widthMargin, y + height - heightMargin};
    m_pPublic->onResize(x, y, width - widthMargin, height - heightMargin);
}

gboolean MainWindowPrivate::resizeCallback(GtkWidget* widget, GdkEventConfigure* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE_STATIC();
    static_cast<MainWindowPrivate*>(data)->configured(widget, event->x, event->y, event->width, event->height);
    return FALSE;
}

// In full screen the container and its windows are the full-screen window's: what the
// page's window does meanwhile (the browser moving or resizing it) only moves its place.
void MainWindowPrivate::configured(GtkWidget* widget, int x, int y, int width, int height)
{
    if (widget && widget == m_embedded) {
        m_embeddedX = x;
        m_embeddedY = y;
        if (m_fullscreen)
            return;
    }
    doResize(x, y, width, height);
}

void MainWindowPrivate::resize(int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    TK_LOG("original size: %d %d\n", getWidth(), getHeight());
    if (width == getWidth() && height == getHeight()) {
        TK_LOG("same size, ignored\n");
        return;
    }
    TK_LOG("(%d %d) - resizing\n", width, height);
    if (!m_container)
        return;  // not created yet
    if (m_fullscreen) {
        gtk_widget_set_size_request(m_container, width, height);
        TK_LOG("Resizing fullscreen container\n");
        return;
    }
    TK_LOG("Resizing embedded container\n");
    if (!m_embedded)
        return;
    gtk_widget_set_size_request(m_embedded, width, height);
    if (GTK_IS_WINDOW(m_embedded))
        gtk_window_resize(GTK_WINDOW(m_embedded), width, height);
    gtk_widget_set_size_request(m_container, width, height);
    doResize(m_content.left, m_content.top, width, height);
}

void MainWindowPrivate::createFullscreenWindow(const GdkRectangle& monitor)
{
    KM_ASSERT_GUI_THREAD();
    Watch(m_fullscreen, gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(m_fullscreen);
    SetBackground(m_fullscreen, 0, 0, 0);
    // A window manager that does full screen lays the window over the monitor it stands on.
    gtk_window_move(window, monitor.x, monitor.y);
    m_placesFullscreen = !WindowManagerDoesFullScreen(gtk_widget_get_screen(m_fullscreen));
    if (m_placesFullscreen) {
        // Out of the window manager's hands: nothing but this program places it or gives
        // it the focus.
        gtk_widget_realize(m_fullscreen);
        gdk_window_set_override_redirect(gtk_widget_get_window(m_fullscreen), TRUE);
    }
    gtk_widget_show(m_fullscreen);
    if (m_placesFullscreen) {
        // It keeps the monitor's size whatever its container asks for. (Shown at that size
        // at once, before the container is in it, it would keep showing what lay beneath
        // where the container's windows never drew.)
        GdkGeometry size{};
        size.min_width = size.max_width = monitor.width;
        size.min_height = size.max_height = monitor.height;
        gtk_window_set_geometry_hints(window, nullptr, &size,
                                      static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    if (GdkPixbuf* icon = createPixbufFromPixdata(fullscreenIconPixdata())) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    gtk_window_set_title(window, "Zelvaro");
    g_signal_connect(m_fullscreen, "configure-event", G_CALLBACK(resizeCallback), this);
    if (m_placesFullscreen)
        focusFullscreenWindow();
    else
        gtk_window_fullscreen(window);
}

// The keys go to the full-screen window, as a window manager that does full screen gives
// it the focus: also while the pointer rests on the full-screen toolbar, where the
// canvas holds no keyboard grab. Where the focus was is kept for the way back.
void MainWindowPrivate::focusFullscreenWindow()
{
    GdkWindow* window = gtk_widget_get_window(m_fullscreen);
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(GDK_WINDOW_XDISPLAY(window), &focus, &revertTo);
    m_focusBefore = focus;
    m_focusRevertBefore = revertTo;
    m_tookFocus = true;
    gdk_window_focus(window, GDK_CURRENT_TIME);
}

// The X focus back where it was before full screen (the browser's window, where a window
// manager of the passive model keeps it), unless it has moved on from the full-screen
// window meanwhile. Where that window has gone since (the browser closed it with the
// plug-in still in full screen), the keys follow the pointer (PointerRoot): the X server's
// own state where no window manager gives the focus, and the one a window manager that
// gives it takes for no window focused.
void MainWindowPrivate::giveFocusBack()
{
    if (!m_tookFocus || !m_fullscreen)
        return;
    m_tookFocus = false;
    GdkWindow* window = gtk_widget_get_window(m_fullscreen);
    if (!window)
        return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus != GDK_WINDOW_XID(window))
        return;
    if (SetInputFocusTrapped(display, m_focusBefore, m_focusRevertBefore))
        return;
    TK_LOG("the window that had the focus before full screen has gone: the keys follow the pointer\n");
    SetInputFocusTrapped(display, PointerRoot, RevertToPointerRoot);
}

void MainWindowPrivate::setFullscreen(bool fullscreen)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    if (!m_container)
        return;  // not created yet, or gone with the browser's window
    if (fullscreen && !m_fullscreen && m_embedded)
        enterFullscreen();
    else if (!fullscreen && m_fullscreen)
        leaveFullscreen();
}

void MainWindowPrivate::enterFullscreen()
{
    // The monitor that shows the page's plug-in area.
    const GdkRectangle monitor = MonitorGeometry(m_embedded);
    createFullscreenWindow(monitor);
    MoveContainer(m_container, m_embedded, m_fullscreen);
    gtk_widget_show(m_fullscreen);
    gtk_window_activate_focus(GTK_WINDOW(m_fullscreen));
    resize(monitor.width, monitor.height);
    // GTK lays the moved container out only at its next pass and gives it 1 x 1 until
    // then; the windows built right after the switch (the full-screen toolbar) take their
    // size and place from it, so it has the monitor's size now.
    GtkAllocation area{0, 0, monitor.width, monitor.height};
    gtk_widget_size_allocate(m_container, &area);
}

void MainWindowPrivate::leaveFullscreen()
{
    giveFocusBack();
    if (!m_embedded) {
        // The browser's window went with the plug-in area in it: the page is not there
        // to come back to. The full-screen window leaves the screen and keeps the
        // container (the windows in it stay whole, shown nowhere) until the end.
        TK_LOG("the page's window has gone: the full-screen window is hidden\n");
        gtk_widget_hide(m_fullscreen);
        return;
    }
    m_placesFullscreen = false;
    g_object_ref(m_container);
    gtk_container_remove(GTK_CONTAINER(m_fullscreen), m_container);
    GtkWidget* window = m_fullscreen;
    Forget(m_fullscreen);
    gtk_widget_destroy(window);
    gtk_widget_add_events(m_container, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(m_embedded), m_container);
    g_object_unref(m_container);
    gtk_widget_show(m_embedded);

    int width = 0, height = 0;
    if (GdkWindow* embedded = gtk_widget_get_window(m_embedded))
        gdk_drawable_get_size(GDK_DRAWABLE(embedded), &width, &height);
    TK_LOG("size: %d %d\n", width, height);
    // One pixel wider than the window found, which makes GTK lay the page out again.
    gtk_widget_set_size_request(m_container, width + 1, height);
    gtk_widget_set_size_request(m_embedded, width + 1, height);
    if (GTK_IS_WINDOW(m_embedded))
        gtk_window_resize(GTK_WINDOW(m_embedded), width + 1, height);
    // Laid out from the page's window's own place: the full-screen window's (where a
    // window manager without full screen put it) is not the page's.
    doResize(m_embeddedX, m_embeddedY, width, height);
    gtk_widget_show(m_embedded);
}

void MainWindowPrivate::setBackgroundColor(const Color& color)
{
    KM_ASSERT_GUI_THREAD();
    if (color == m_background)
        return;
    GdkColor colour = {0, static_cast<guint16>(color.red << 8), static_cast<guint16>(color.green << 8),
                       static_cast<guint16>(color.blue << 8)};
    gdk_colormap_alloc_color(gdk_colormap_get_system(), &colour, FALSE, TRUE);
    for (GtkWidget* widget : {m_container, m_embedded, m_fullscreen})
        if (widget)
            gtk_widget_modify_bg(widget, GTK_STATE_NORMAL, &colour);
    m_background = color;
}

bool MainWindowPrivate::isVisible() const
{
    KM_ASSERT_GUI_THREAD();
    return m_container && gtk_widget_get_visible(m_container);
}

}  // namespace Toolkit
