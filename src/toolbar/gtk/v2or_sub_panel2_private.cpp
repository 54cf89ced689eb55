/*
 * Paints a sub-panel's background on the GUI thread. background() converts each pixel of the
 * lines' layout into the border, shade or content colour of an RGB pixbuf, which is kept until
 * different lines arrive. PaintBackground draws that pixbuf onto the device's drawable at (x, y)
 * and invalidates the same rectangle. PointOnMonitor converts a point with
 * windowToMonitorCoordinates and reports the width of the parent's screen rectangle.
 */
#include "toolbar/gtk/v2or_sub_panel2_private.h"

#include <gtk/gtk.h>

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_device.h"

namespace {

uint32_t RgbOf(SubPanelPixel pixel)
{
    // Content, and any value outside the switch, fall through to the content colour.
    switch (pixel) {
    case SubPanelPixel::Border:
        return kSubPanelBorderRgb;
    case SubPanelPixel::Shade:
        return kSubPanelShadeRgb;
    case SubPanelPixel::Content:
        break;
    }
    return kSubPanelContentRgb;
}

}  // namespace

V2ORSubPanel2Private::V2ORSubPanel2Private()
{
    Toolkit::Trace trace("V2ORSubPanel2Private::V2ORSubPanel2Private()", "V2ORSubPanel2Private");
}

V2ORSubPanel2Private::~V2ORSubPanel2Private()
{
    if (m_pBackground)
        g_object_unref(m_pBackground);
}

GdkPixbuf* V2ORSubPanel2Private::background(const SubPanelLines& lines)
{
    // The cache is hit only when a pixbuf exists and the lines compare equal.
    if (m_pBackground && lines == m_backgroundLines)
        return m_pBackground;
    if (m_pBackground)
        g_object_unref(m_pBackground);
    m_pBackground = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, lines.width, lines.height);
    // The lines are recorded even when allocation fails; the pixbuf stays null then, so the next
    // call builds it again.
    m_backgroundLines = lines;
    if (!m_pBackground)
        return nullptr;
    const int stride = gdk_pixbuf_get_rowstride(m_pBackground);
    guchar* pixels = gdk_pixbuf_get_pixels(m_pBackground);
    for (int row = 0; row < lines.height; ++row) {
        // Each row starts at a multiple of the rowstride, because rows may be padded, and each
        // pixel takes 3 bytes since the pixbuf has no alpha.
        guchar* pixel = pixels + row * stride;
        for (int column = 0; column < lines.width; ++column, pixel += 3) {
            const uint32_t rgb = RgbOf(SubPanelPixelAt(lines, column, row));
            // The 0xRRGGBB value is split into its red, green and blue bytes.
            pixel[0] = static_cast<guchar>(rgb >> 16);
            pixel[1] = static_cast<guchar>(rgb >> 8);
            pixel[2] = static_cast<guchar>(rgb);
        }
    }
    return m_pBackground;
}

void V2ORSubPanel2Private::PaintBackground(V2ORDevice* device, int x, int y, const SubPanelLines& lines)
{
    KM_ASSERT_GUI_THREAD();
    GdkDrawable* drawable = device && device->get() ? static_cast<GdkDrawable*>(*device->get()) : nullptr;
    // Nothing is drawn without a drawable or a live widget, or when the size is empty.
    if (!drawable || !m_pWindow || !GTK_IS_WIDGET(m_pWindow) || lines.width <= 0 || lines.height <= 0)
        return;
    GdkPixbuf* picture = background(lines);
    if (!picture)
        return;
    gdk_draw_pixbuf(drawable, device->get()->gc(), picture, 0, 0, x, y, lines.width, lines.height,
                    GDK_RGB_DITHER_NONE, 0, 0);
    V2OR::InvalidateZvrWindow(drawable, x, y, lines.width, lines.height);
}

bool V2ORSubPanel2Private::PointOnMonitor(int& x, int& y, int& monitorWidth)
{
    KM_ASSERT_GUI_THREAD();
    V2OR::Rect monitor;
    if (!windowToMonitorCoordinates(x, y) || !getScreenRect(m_pParentWindow, &monitor))
        return false;
    monitorWidth = monitor.right - monitor.left;
    return true;
}
