/*
 * Builds an unbuffered drawing area at a fixed spot in the host's container, a pixmap of the same
 * size to draw into and a device over that pixmap, and starts it white. fill paints into the
 * pixmap and marks that region for redraw; the expose handler copies the exposed rectangle from
 * the pixmap to the widget's window.
 */
#include "back_buffer_area.h"

#include "toolkit/gui_thread.h"
#include "widgets/gtk/drawable_pixels.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"

namespace uidemo {

BackBufferArea::BackBufferArea(GtkWidget* container, int x, int y, int width, int height)
    : m_area(gtk_drawing_area_new())
{
    KM_ASSERT_GUI_THREAD();
    gtk_widget_set_size_request(m_area, width, height);
    gtk_widget_set_app_paintable(m_area, TRUE);
    gtk_widget_set_double_buffered(m_area, FALSE);
    gtk_fixed_put(GTK_FIXED(container), m_area, x, y);
    // Realizing first gives the widget its GdkWindow, which gdk_pixmap_new needs here because
    // depth -1 takes the depth from that window.
    gtk_widget_realize(m_area);
    m_pixmap = gdk_pixmap_new(m_area->window, width, height, -1);
    V2OR::SetZvrWindow(m_pixmap, m_area->window);
    m_device = std::make_unique<V2ORDevice>(new V2ORDevicePrivate(m_pixmap));
    fill(0, 0, width, height, 0xFFFFFF);
    g_signal_connect(m_area, "expose_event", G_CALLBACK(onExpose), this);
}

BackBufferArea::~BackBufferArea()
{
    g_signal_handlers_disconnect_by_data(m_area, this);
    // The device is built over the pixmap, so it goes before the pixmap's reference is dropped.
    m_device.reset();
    g_object_unref(m_pixmap);
}

void BackBufferArea::fill(int x, int y, int width, int height, uint32_t rgb)
{
    V2OR::FillDrawable(m_pixmap, x, y, width, height, rgb);
    V2OR::InvalidateZvrWindow(m_pixmap, x, y, width, height);
}

gboolean BackBufferArea::onExpose(GtkWidget* widget, GdkEventExpose* event, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* self = static_cast<BackBufferArea*>(data);
    const GdkRectangle& area = event->area;
    gdk_draw_drawable(widget->window, widget->style->black_gc, self->m_pixmap, area.x, area.y, area.x, area.y,
                      area.width, area.height);
    return TRUE;
}

}  // namespace uidemo
