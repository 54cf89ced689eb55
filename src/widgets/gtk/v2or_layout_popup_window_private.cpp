/*
 * Builds the popup top-level that holds a layout window's drawing area, and keeps it placed beside
 * its parent widget. create makes the top-level first and the drawing area inside it, then starts
 * watching the parent's allocation. A changed allocation makes the window re-place itself and
 * redraw. The ancestor watch, while watchParentMoves turns it on, reports the parent's moves
 * through OnParentConfigured. show only sets a flag, and setWindowPos moves, sizes and reveals the
 * window. The destructor and forgetWidgets stop both watches before letting go of the widgets.
 */
#include "widgets/gtk/v2or_layout_popup_window_private.h"

#include <algorithm>

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/v2or_layout_window.h"

V2ORLayoutPopupWindowPrivate::~V2ORLayoutPopupWindowPrivate()
{
    KM_ASSERT_GUI_THREAD();
    // The watches stop first, so no allocation or configure callback reaches a half that is going
    // away.
    m_parentWatch.stop();
    m_ancestorWatch.stop();
    if (!m_pTopWindow)
        return;
    // Both widgets lose their handlers before the destroy. Otherwise the "destroy" signal would
    // call forgetWidgets on this half in the middle of its own destructor.
    g_signal_handlers_disconnect_by_data(m_pTopWindow, this);
    if (m_pWindow)
        g_signal_handlers_disconnect_by_data(m_pWindow, this);
    // The drawing area goes with its top-level. It is nulled so the base destructor does not
    // destroy it a second time.
    gtk_widget_destroy(m_pTopWindow);
    m_pTopWindow = nullptr;
    m_pWindow = nullptr;
}

void V2ORLayoutPopupWindowPrivate::create(int x, int y)
{
    KM_ASSERT_GUI_THREAD();
    m_pTopWindow = gtk_window_new(GTK_WINDOW_POPUP);
    GtkWindow* top = GTK_WINDOW(m_pTopWindow);
    gtk_window_set_decorated(top, FALSE);
    gtk_window_unstick(top);
    gtk_window_set_skip_taskbar_hint(top, TRUE);
    gtk_window_set_skip_pager_hint(top, TRUE);
    gtk_window_set_type_hint(top, GDK_WINDOW_TYPE_HINT_TOOLBAR);
    // Realized here so that its GDK window exists for the background setting below.
    gtk_widget_realize(m_pTopWindow);
    // An unanchored parent is its own toplevel and is no GtkWindow, so the popup is then left
    // without a transient parent.
    GtkWidget* holder = m_pParentWindow ? gtk_widget_get_toplevel(m_pParentWindow) : nullptr;
    if (holder && GTK_IS_WINDOW(holder))
        gtk_window_set_transient_for(top, GTK_WINDOW(holder));
    gtk_window_set_destroy_with_parent(top, TRUE);
    gtk_window_set_keep_above(top, TRUE);
    gtk_widget_set_app_paintable(m_pTopWindow, TRUE);
    // With no background, X does not paint over the window before the expose copies the back
    // buffer onto it.
    gdk_window_set_back_pixmap(gtk_widget_get_window(m_pTopWindow), nullptr, FALSE);
    // The top-level's destroy reaches the half too, so either widget's end makes it forget both.
    watchWidget(m_pTopWindow);

    m_pWindow = gtk_drawing_area_new();
    gtk_widget_set_app_paintable(m_pWindow, TRUE);
    gtk_widget_set_double_buffered(m_pWindow, FALSE);
    gtk_container_add(GTK_CONTAINER(m_pTopWindow), m_pWindow);
    gtk_widget_show(m_pWindow);
    gtk_widget_realize(m_pWindow);
    gdk_window_set_title(gtk_widget_get_window(m_pWindow), kWindowTitle);
    gtk_window_move(top, x, y);
    // Started last, once both widgets exist; the callback still checks m_pTopWindow.
    m_parentWatch.start(m_pParentWindow, OnParentAllocated, this);
}

void V2ORLayoutPopupWindowPrivate::OnParentAllocated(GtkWidget*, GdkRectangle* allocation, gpointer self)
{
    auto* half = static_cast<V2ORLayoutPopupWindowPrivate*>(self);
    // GTK allocates again at the same size on every layout pass: only a change places
    // the window (which only then could change the parent's layout in turn).
    const GdkRectangle& last = half->m_parentAllocation;
    // m_parentAllocation starts at all -1, so the first allocation always counts as a change.
    if (allocation->x == last.x && allocation->y == last.y && allocation->width == last.width &&
        allocation->height == last.height)
        return;
    half->m_parentAllocation = *allocation;
    // Nothing is placed before the top-level exists or while no window is attached.
    if (half->m_pTopWindow && half->m_pInterface) {
        half->m_pInterface->OnParentConfigured();
        half->m_pInterface->Redraw(true);
    }
}

void V2ORLayoutPopupWindowPrivate::OnAncestorConfigured(gpointer self)
{
    auto* half = static_cast<V2ORLayoutPopupWindowPrivate*>(self);
    if (half->m_pInterface)
        half->m_pInterface->OnParentConfigured();
}

void V2ORLayoutPopupWindowPrivate::watchParentMoves(bool on)
{
    if (on)
        m_ancestorWatch.start(m_pParentWindow, &OnAncestorConfigured, this);
    else
        m_ancestorWatch.stop();
}

void V2ORLayoutPopupWindowPrivate::forgetWidgets()
{
    m_parentWatch.stop();
    m_ancestorWatch.stop();
    if (m_pTopWindow)
        g_signal_handlers_disconnect_by_data(m_pTopWindow, this);
    // The top-level is only forgotten, not destroyed. The base class forgets the drawing area, the
    // back buffer and the timers.
    m_pTopWindow = nullptr;
    V2ORLayoutWindowPrivate::forgetWidgets();
}

void V2ORLayoutPopupWindowPrivate::show()
{
    m_bShown = true;
}

void V2ORLayoutPopupWindowPrivate::hide()
{
    KM_ASSERT_GUI_THREAD();
    m_bShown = false;
    if (m_pTopWindow)
        gtk_widget_hide(m_pTopWindow);
}

bool V2ORLayoutPopupWindowPrivate::hasGdkWindow()
{
    // Both the top-level and the drawing area's GDK window are needed.
    return m_pTopWindow && V2ORLayoutWindowPrivate::hasGdkWindow();
}

void V2ORLayoutPopupWindowPrivate::Open(bool)
{
    show();
}

void V2ORLayoutPopupWindowPrivate::putWindowToScreen(int x, int y, int width, int height, int leftOffset,
                                                     double slide, int alpha)
{
    setWindowPos(x, y, width, height, leftOffset, slide, alpha);
}

void V2ORLayoutPopupWindowPrivate::setWindowPos(int x, int y, int width, int height, int leftOffset, double slide,
                                                int alpha)
{
    KM_ASSERT_GUI_THREAD();
    TK_LOG("%d %d %d %d %d %f %d\n", x, y, width, height, leftOffset, slide, alpha);
    if (!m_pTopWindow || !m_pWindow)
        return;
    // shown = height - trunc(slide x height). For height 40 and slide 0.25 this is 40 - 10 = 30; a
    // slide of 1 gives 0.
    const int shown = height - static_cast<int>(slide * height);
    gtk_window_move(GTK_WINDOW(m_pTopWindow), x, y);
    gtk_widget_set_size_request(m_pWindow, width, shown);
    // GTK windows take no zero size, so each side is at least 1; resizeBackBuffer clamps the same
    // way.
    gtk_window_resize(GTK_WINDOW(m_pTopWindow), std::max(width, 1), std::max(shown, 1));
    resizeBackBuffer(width, shown);
    // Revealed only after show set m_bShown. After hide, later placements keep the window hidden.
    if (!gtk_widget_get_visible(m_pTopWindow) && m_bShown)
        gtk_widget_show(m_pTopWindow);
}
