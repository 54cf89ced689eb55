// The life and geometry of a scroll window's GTK half. The scroll bars are in
// scroll_window_bars.cpp, keys, crossings, grab-scroll and the input method in
// scroll_window_input.cpp.
#include "toolkit/gtk/scroll_window_private.h"

#include "toolkit/gtk/grab_focus_events.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/windows/window.h"

namespace Toolkit {

namespace {

// Titles of the layout's windows, which tell them apart in X tools.
void SetTitle(GdkWindow* window, const char* title)
{
    // A null window is skipped, so the layout's titles are set only when GDK already has windows
    // for it.
    if (window)
        gdk_window_set_title(window, title);
}

// A floating GTK object held by the half.
template <typename T>
T* Held(T* object)
{
    // The floating reference becomes this half's own, so the object lives on after being taken out
    // of its container; forgetWidgets drops it with g_object_unref.
    g_object_ref_sink(object);
    return object;
}

}  // namespace

ScrollWindowPrivate::ScrollWindowPrivate(Window* window) : WindowPrivate(window)
{
    TK_TRACE();
}

ScrollWindowPrivate::~ScrollWindowPrivate()
{
    TK_TRACE();
    if (m_pWidget) {
        TK_LOG("WARNING: deleted with its widget, destroying it\n");
        _destroy();
    }
}

bool ScrollWindowPrivate::create(int x, int y, int width, int height, bool, bool asDefault)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    bool created = false;
    GtkWidget* fixed = nullptr;
    // When prepareCreate stops the creation, its own outcome in created is the answer and nothing
    // below runs.
    if (!prepareCreate(x, y, width, height, &created, &fixed))
        return created;
    TK_LOG("locked\n");

    m_pTable = Held(gtk_table_new(2, 2, FALSE));
    gtk_widget_show(m_pTable);
    gtk_fixed_put(GTK_FIXED(fixed), m_pTable, x, y);
    gtk_widget_set_size_request(m_pTable, std::max(width, 0), std::max(height, 0));
    TK_LOG("scrollarea done\n");

    // Value 0, lower 0, upper and page size both the extent, steps 10 and 100: for width 640 the
    // page spans the whole 0 to 640, so the value can only be 0 until the size or page size
    // changes.
    m_pHAdjustment = Held(GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, width, 10, 100, width)));
    m_pVAdjustment = Held(GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, height, 10, 100, height)));

    // The layout expands, shrinks and fills both ways; each bar gets this only along its length
    // and plain GTK_FILL across, so it keeps its own thickness.
    const auto fill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_SHRINK | GTK_FILL);
    GtkWidget* layout = newLayout(width, height);
    gtk_widget_add_events(layout, kScrollEventMask);
    gtk_table_attach(GTK_TABLE(m_pTable), layout, 0, 1, 0, 1, fill, fill, 0, 0);
    SetTitle(gtk_widget_get_window(layout), "Container");
    SetTitle(gtk_layout_get_bin_window(GTK_LAYOUT(layout)), "C2ontainer");
    TK_LOG("container done\n");

    m_pHScrollbar = gtk_hscrollbar_new(m_pHAdjustment);
    gtk_table_attach(GTK_TABLE(m_pTable), m_pHScrollbar, 0, 1, 1, 2, fill, GTK_FILL, 0, 0);
    gtk_widget_show(m_pHScrollbar);
    // Each bar is shown and realized here and hidden at the end of create, so it starts hidden but
    // already realized.
    gtk_widget_realize(m_pHScrollbar);
    m_pVScrollbar = gtk_vscrollbar_new(m_pVAdjustment);
    gtk_table_attach(GTK_TABLE(m_pTable), m_pVScrollbar, 1, 2, 0, 1, GTK_FILL, fill, 0, 0);
    gtk_widget_show(m_pVScrollbar);
    gtk_widget_realize(m_pVScrollbar);
    TK_LOG("scrollbars done\n");

    m_pIMContext = gtk_im_multicontext_new();
    gtk_widget_set_size_request(layout, std::max(width, 0), std::max(height, 0));

    gtk_widget_set_can_focus(layout, TRUE);
    if (asDefault)
        gtk_widget_set_can_default(layout, TRUE);

    // Every handler id is kept so that forgetWidgets can disconnect it; a non-zero kFocusOut id is
    // also how forgetWidgets knows that watchGrabFocusEvents below has run.
    connectLayoutSignals(layout, G_CALLBACK(keyCallback));
    m_scrollHandlers[kVValueChanged] =
        g_signal_connect(m_pVAdjustment, "value-changed", G_CALLBACK(vscrollCallback), this);
    m_scrollHandlers[kHValueChanged] =
        g_signal_connect(m_pHAdjustment, "value-changed", G_CALLBACK(hscrollCallback), this);
    m_scrollHandlers[kEnter] = g_signal_connect(layout, "enter_notify_event", G_CALLBACK(crossingCallback), this);
    m_scrollHandlers[kLeave] = g_signal_connect(layout, "leave_notify_event", G_CALLBACK(crossingCallback), this);
    m_scrollHandlers[kFocusIn] = g_signal_connect(layout, "focus_in_event", G_CALLBACK(focusCallback), this);
    m_scrollHandlers[kFocusOut] = g_signal_connect(layout, "focus_out_event", G_CALLBACK(focusCallback), this);
    watchGrabFocusEvents();
    m_scrollHandlers[kGrabBroken] =
        g_signal_connect(layout, "grab_broken_event", G_CALLBACK(grabBrokenCallback), this);
    m_commitHandler = g_signal_connect(m_pIMContext, "commit", G_CALLBACK(commitCallback), this);
    TK_LOG("signals done\n");
    adoptWidget(layout, m_pTable);

    gtk_widget_grab_focus(layout);
    if (asDefault)
        gtk_widget_grab_default(layout);
    // The rectangle starts at the origin, not at (x, y): the table itself sits at (x, y) in the
    // fixed container.
    m_rect = {0, 0, width, height};
    gc();
    TK_LOG("gc done\n");

    gtk_widget_hide(m_pHScrollbar);
    gtk_widget_hide(m_pVScrollbar);
    TK_LOG("all done\n");
    return true;
}

bool ScrollWindowPrivate::move(int x, int y, int width, int height)
{
    // Before create, or after the widgets are forgotten, there is no table to move.
    if (!m_pTable)
        return false;
    if (width <= 0 || height <= 0) {
        TK_LOG("(%d %d %d %d)\n", x, y, width, height);
        TK_LOG("ignoring\n");
        return false;
    }
    return WindowPrivate::move(x, y, width, height);
}

void ScrollWindowPrivate::forgetWidgets()
{
    KM_ASSERT_GUI_THREAD();
    // The focus-out id is set only by create, right before it starts watching, so a half that
    // shares another's widgets never unwatches.
    if (m_scrollHandlers[kFocusOut])
        unwatchGrabFocusEvents();
    if (m_pWidget) {
        // These five are connected on the layout; the value-changed handlers live on the
        // adjustments and are disconnected separately.
        for (ScrollHandler layoutHandler : {kEnter, kLeave, kFocusIn, kFocusOut, kGrabBroken}) {
            if (m_scrollHandlers[layoutHandler])
                g_signal_handler_disconnect(m_pWidget, m_scrollHandlers[layoutHandler]);
        }
    }
    if (m_pVAdjustment && m_scrollHandlers[kVValueChanged])
        g_signal_handler_disconnect(m_pVAdjustment, m_scrollHandlers[kVValueChanged]);
    if (m_pHAdjustment && m_scrollHandlers[kHValueChanged])
        g_signal_handler_disconnect(m_pHAdjustment, m_scrollHandlers[kHValueChanged]);
    // Ids are cleared even when nothing was disconnected (no widget), so a second call disconnects
    // nothing.
    for (gulong& id : m_scrollHandlers)
        id = 0;
    if (m_pIMContext && m_commitHandler)
        g_signal_handler_disconnect(m_pIMContext, m_commitHandler);
    m_commitHandler = 0;
    m_pHScrollbar = nullptr;
    m_pVScrollbar = nullptr;
    for (GtkAdjustment** adjustment : {&m_pHAdjustment, &m_pVAdjustment}) {
        if (*adjustment)
            g_object_unref(*adjustment);
        *adjustment = nullptr;
    }
    if (m_pIMContext)
        g_object_unref(m_pIMContext);
    m_pIMContext = nullptr;
    // The table is held in a local and unreferenced only after the base class has forgotten its
    // widgets, so it stays alive while they are handled.
    GtkWidget* table = m_pTable;
    m_pTable = nullptr;
    WindowPrivate::forgetWidgets();
    if (table)
        g_object_unref(table);
}

void ScrollWindowPrivate::setWindow(ScrollWindowPrivate* other)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE();
    // Nothing to do for no other half, this half itself, or a table already shared (two halves
    // without tables included).
    if (!other || other == this || other->m_pTable == m_pTable)
        return;
    // The current table goes first; an other half without a table then leaves this one empty.
    if (m_pTable)
        _destroy();
    if (!other->m_pTable)
        return;
    // Table and adjustments get references of their own, but the bars are only pointed to, and no
    // handler ids are stored, so forgetWidgets disconnects nothing for this half.
    m_pTable = GTK_WIDGET(g_object_ref(other->m_pTable));
    m_pHAdjustment = GTK_ADJUSTMENT(g_object_ref(other->m_pHAdjustment));
    m_pVAdjustment = GTK_ADJUSTMENT(g_object_ref(other->m_pVAdjustment));
    m_pHScrollbar = other->m_pHScrollbar;
    m_pVScrollbar = other->m_pVScrollbar;
    // The other's layout gets a reference before this half adopts it.
    g_object_ref(other->m_pWidget);
    adoptWidget(other->m_pWidget, m_pTable);
}

}  // namespace Toolkit
