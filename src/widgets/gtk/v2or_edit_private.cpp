/*
 * Builds and drives the text view and scrolled window of a text box inside the layout's GtkFixed.
 * createWindow must run first: it finds the GtkFixed, puts the scrolled window there at a place
 * taken from the element and creates the view. GTK clears the weak pointers on the parent, the
 * GtkFixed, the scrolled window and the view when each is finalised, and the public methods check
 * the ones they use. KeepInPlace later compares the element's place and size with m_nX, m_nY and
 * the size request, and moves or resizes only on a change.
 */
#include "widgets/gtk/v2or_edit_private.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "base/utf8_text.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/contract_check.h"
#include "widgets/v2or_layout_element.h"

namespace {

constexpr int kReadOnlyStyle = 1;
// Name of the buffer mark that ScrollDown creates once and moves to the end on later calls.
const char* const kEndMark = "end of text";

// The position of a widget's own GDK window in its parent window (0, 0 without one).
void AddWindowPosition(GtkWidget* widget, int& x, int& y)
{
    // A widget drawn in its parent's window has no offset of its own, so nothing is added.
    if (!gtk_widget_get_has_window(widget) || !widget->window)
        return;
    int left = 0, top = 0;
    gdk_window_get_position(widget->window, &left, &top);
    x += left;
    y += top;
}

}  // namespace

void V2OREditPrivate::watch(GtkWidget*& pointer, GtkWidget* widget)
{
    pointer = widget;
    // GTK sets this exact member to null when the widget is finalised; that is how the later
    // checks see a destroyed widget.
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&pointer));
}

void V2OREditPrivate::unwatch(GtkWidget*& pointer)
{
    // A pointer that GTK has already cleared has no weak reference left to remove.
    if (pointer)
        g_object_remove_weak_pointer(G_OBJECT(pointer), reinterpret_cast<gpointer*>(&pointer));
}

V2OREditPrivate::~V2OREditPrivate()
{
    KM_ASSERT_GUI_THREAD();
    unwatch(m_pParent);
    unwatch(m_pFixed);
    // The view is destroyed before its scrolled window, and a pointer already cleared by GTK is
    // skipped.
    for (GtkWidget** widget : {&m_pTextView, &m_pScrolledWindow}) {
        if (!*widget)
            continue;
        // The widget is kept in a local and unwatched before the destroy, so finalising it cannot
        // write through the weak pointer.
        GtkWidget* alive = *widget;
        unwatch(*widget);
        *widget = nullptr;
        gtk_widget_destroy(alive);
    }
}

void V2OREditPrivate::createWindow(void*, GtkWidget* parent, int width, int height, int style, int fontSize, bool flag)
{
    KM_ASSERT_GUI_THREAD();
    int x = 0, y = 0;
    GtkWidget* fixed = parent;
    // A parent that is not the GtkFixed is taken as one of its children: its window position is
    // added and its own parent is used as the GtkFixed.
    if (parent && !GTK_IS_FIXED(parent)) {
        AddWindowPosition(parent, x, y);
        fixed = gtk_widget_get_parent(parent);
    }
    V2OR_REQUIRE(fixed && GTK_IS_FIXED(fixed), "GTK_IS_FIXED(Parent)");
    AddWindowPosition(fixed, x, y);
    // Example: the parent's window is at 10,20, the GtkFixed has no window of its own, the padding
    // is 4,4 and flag is false; the scrolled window goes to 14,24.
    if (flag) {
        x += m_pElement->m_nPosX;
        y += m_pElement->m_nPosY;
    } else {
        x += m_pElement->m_nPaddingLeft;
        y += m_pElement->m_nPaddingTop;
    }
    watch(m_pParent, parent);
    watch(m_pFixed, fixed);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    watch(m_pScrolledWindow, scrolled);
    gtk_widget_set_double_buffered(scrolled, TRUE);
    gtk_widget_set_app_paintable(scrolled, FALSE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_NEVER);
    // m_nX and m_nY keep this position so that KeepInPlace can tell whether a move is needed.
    gtk_fixed_put(GTK_FIXED(fixed), scrolled, x, y);
    m_nX = x;
    m_nY = y;
    gtk_widget_set_size_request(scrolled, width, height);

    GtkWidget* view = gtk_text_view_new();
    watch(m_pTextView, view);
    if (style & kReadOnlyStyle)
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    // Long log lines wrap: the view has no horizontal scroll bar.
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Tahoma");
    // An absolute size in Pango units: fontSize 12 gives 12 * PANGO_SCALE, twelve device pixels.
    pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
    gtk_widget_modify_font(view, font);
    pango_font_description_free(font);
    gtk_widget_set_can_focus(view, TRUE);
    gtk_widget_set_can_default(view, TRUE);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
}

namespace {

// The text as valid UTF-8, freed with g_free. Characters that are no scalar values come
// out as U+FFFD; whatever GTK would still refuse is mended, as GTK warns about invalid
// text and drops it.
gchar* ValidUtf8(const wchar_t* text)
{
    const std::string encoded = km::EncodeUtf8(text);
    return g_utf8_make_valid(encoded.c_str(), static_cast<gssize>(encoded.size()));
}

}  // namespace

GtkTextBuffer* V2OREditPrivate::bufferFor(const wchar_t* text)
{
    // A null text is refused before the buffer is looked up, so it is logged even when the view is
    // gone.
    if (!text) {
        TK_LOG("Cannot convert to utf8\n");
        return nullptr;
    }
    return m_pTextView ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_pTextView)) : nullptr;
}

void V2OREditPrivate::SetText(const wchar_t* text)
{
    KM_ASSERT_GUI_THREAD();
    GtkTextBuffer* buffer = bufferFor(text);
    if (!buffer)
        return;
    gchar* valid = ValidUtf8(text);
    // -1 lets GTK read up to the terminating NUL of the mended string.
    gtk_text_buffer_set_text(buffer, valid, -1);
    g_free(valid);
}

void V2OREditPrivate::AppendText(const wchar_t* text)
{
    KM_ASSERT_GUI_THREAD();
    GtkTextBuffer* buffer = bufferFor(text);
    if (!buffer)
        return;
    GtkTextIter end;
    // The end iterator is fetched just before the insert, since a buffer iterator is no longer
    // valid after a change.
    gtk_text_buffer_get_end_iter(buffer, &end);
    gchar* valid = ValidUtf8(text);
    gtk_text_buffer_insert(buffer, &end, valid, -1);
    g_free(valid);
}

void V2OREditPrivate::KeepLastLines(int lines)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pTextView)
        return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_pTextView));
    const int count = gtk_text_buffer_get_line_count(buffer);
    if (count <= std::max(lines, 1))
        return;
    GtkTextIter start, kept;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_get_iter_at_line(buffer, &kept, count - std::max(lines, 1));
    gtk_text_buffer_delete(buffer, &start, &kept);
}

std::wstring V2OREditPrivate::GetText() const
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pTextView)
        return {};
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_pTextView));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // FALSE leaves out text hidden by tags.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    // A null result decodes as an empty string.
    std::wstring wide = km::DecodeUtf8(text ? text : "");
    g_free(text);
    return wide;
}

void V2OREditPrivate::ScrollDown()
{
    KM_ASSERT_GUI_THREAD();
    // Before the view is realised it has no window and nothing is scrolled; a later call is
    // needed.
    if (!m_pTextView || !m_pTextView->window)
        return;
    // Through a mark: the lines' heights of a text just set are computed later, in an
    // idle handler, and a scroll to an iterator would use the old ones (GTK scrolls to a
    // mark once they are known).
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_pTextView));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // The mark is made once per buffer and moved afterwards, so repeated scrolls add no marks.
    GtkTextMark* mark = gtk_text_buffer_get_mark(buffer, kEndMark);
    if (mark)
        gtk_text_buffer_move_mark(buffer, mark, &end);
    else
        mark = gtk_text_buffer_create_mark(buffer, kEndMark, &end, FALSE);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(m_pTextView), mark, 0.0, FALSE, 0.0, 0.0);
}

void V2OREditPrivate::ShowWidgets(bool show)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pScrolledWindow)
        return;
    if (!show) {
        gtk_widget_hide(m_pScrolledWindow);
        return;
    }
    // The first show must also reach the text view, which gtk_widget_show on the scrolled window
    // alone would leave hidden.
    if (!gtk_widget_get_visible(m_pScrolledWindow))
        gtk_widget_show_all(m_pScrolledWindow);
    // Over the layout window it lies on, which a later show of its own would raise.
    if (m_pTextView && m_pTextView->window)
        gdk_window_raise(m_pTextView->window);
}

void V2OREditPrivate::moveWindow(int x, int y)
{
    // Expects the GtkFixed and the scrolled window to be alive, as KeepInPlace checks before it
    // calls this.
    gtk_fixed_move(GTK_FIXED(m_pFixed), m_pScrolledWindow, x, y);
    m_nX = x;
    m_nY = y;
}

void V2OREditPrivate::KeepInPlace(bool flag)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pParent || !m_pFixed || !m_pScrolledWindow || !m_pParent->window ||
        !gtk_widget_get_visible(m_pScrolledWindow))
        return;
    const V2ORLayoutElement& element = *m_pElement;
    // Example: with flag false, padding 4,4 and position 100,50, the target is 104,54; if m_nX and
    // m_nY already hold that, only redraws are queued.
    int x = element.m_nPaddingLeft, y = element.m_nPaddingTop;
    if (!flag) {
        x += element.m_nPosX;
        y += element.m_nPosY;
    } else if (m_pParent != m_pFixed) {
        AddWindowPosition(m_pParent, x, y);
    }
    if (x != m_nX || y != m_nY) {
        TK_LOG("moving window: %d %d -> %d %d\n", m_nX, m_nY, x, y);
        moveWindow(x, y);
        TK_LOG("new coordinates: %d %d\n", x, y);
    } else {
        gtk_widget_queue_draw(m_pScrolledWindow);
        gtk_widget_queue_draw(m_pParent);
    }
    // The scrolled window has no GDK window of its own in GTK 2: the size it asked for is
    // compared.
    int width = 0, height = 0;
    gtk_widget_get_size_request(m_pScrolledWindow, &width, &height);
    // This compares the requested size, not the allocation; a new request takes effect at the next
    // layout.
    if (width != element.m_nActualWidth || height != element.m_nActualHeight) {
        TK_LOG("resizing window: %d %d -> %d %d\n", width, height, element.m_nActualWidth, element.m_nActualHeight);
        gtk_widget_set_size_request(m_pScrolledWindow, element.m_nActualWidth, element.m_nActualHeight);
    }
}
