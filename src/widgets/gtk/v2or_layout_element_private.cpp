/*
 * Gives a layout element an off-screen content device sized to its virtual size, and composites
 * such content onto a target device. GetContentDevice keeps one cached device while its pixmap
 * still matches the element's virtual size, each side clamped to 1. Otherwise it makes a new
 * pixmap like the target's drawable and fills it white. SetVirtualSize only drops the cached
 * device, so the next GetContentDevice call rebuilds it. AlphaBlend reads the source pixels,
 * scales them when the box sizes differ, blends them onto the target and invalidates the area
 * drawn.
 */
#include "widgets/gtk/v2or_layout_element_private.h"

#include <gdk/gdk.h>

#include <algorithm>

#include "toolkit/gui_thread.h"
#include "widgets/gtk/drawable_pixels.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_device.h"
#include "widgets/v2or_layout_element.h"

V2ORLayoutElementPrivate::~V2ORLayoutElementPrivate()
{
    KM_ASSERT_GUI_THREAD();
    delete m_pElementDevice;
}

void V2ORLayoutElementPrivate::SetVirtualSize(int, int)
{
    // The sizes are ignored: GetContentDevice reads the element's m_nVirtualWidth and
    // m_nVirtualHeight itself when it rebuilds.
    delete m_pElementDevice;
    m_pElementDevice = nullptr;
}

V2ORDevice* V2ORLayoutElementPrivate::GetContentDevice(V2ORDevice* target)
{
    KM_ASSERT_GUI_THREAD();
    GdkDrawable* like = target ? static_cast<GdkDrawable*>(*target->get()) : nullptr;
    if (!like || !m_pElement)
        return nullptr;
    // A zero side still gets a pixmap: a 0 x 300 virtual size makes a 1 x 300 one, since
    // gdk_pixmap_new needs positive sizes.
    const int width = std::max(m_pElement->m_nVirtualWidth, 1), height = std::max(m_pElement->m_nVirtualHeight, 1);
    int currentWidth = 0, currentHeight = 0;
    // A failed size read counts as a mismatch, so the device is made anew.
    if (m_pElementDevice && m_pElementDevice->get()->getSize(currentWidth, currentHeight) &&
        currentWidth == width && currentHeight == height)
        return m_pElementDevice;
    delete m_pElementDevice;
    // Depth -1 takes the depth of `like`, so the content can later be copied onto the target's
    // drawable.
    GdkPixmap* pixmap = gdk_pixmap_new(like, width, height, -1);
    m_pElementDevice = new V2ORDevice(new V2ORDevicePrivate(pixmap));
    g_object_unref(pixmap);  // the device holds it
    // Content the subtree leaves undrawn shows white, never the pixmap's leftovers.
    V2OR::FillDrawable(pixmap, 0, 0, width, height, 0xFFFFFF);
    return m_pElementDevice;
}

void V2ORLayoutElementPrivate::AlphaBlend(V2ORDevice* target, int x, int y, int width, int height,
                                          V2ORDevice* source, int sx, int sy, int sourceWidth, int sourceHeight)
{
    KM_ASSERT_GUI_THREAD();
    GdkDrawable* to = target ? static_cast<GdkDrawable*>(*target->get()) : nullptr;
    GdkDrawable* from = source ? static_cast<GdkDrawable*>(*source->get()) : nullptr;
    if (!to || !from || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Only the part of the source on its drawable is read; unscaled, it lands at the
    // same offset in the target box, scaled only a whole source can be mapped.
    int left = sx, top = sy, readWidth = sourceWidth, readHeight = sourceHeight;
    // Clipping may move left and top onto the drawable; the offset it adds is carried to the
    // target. If clipping moves left from sx = -10 to 0, the pixels land at x + 10.
    if (!V2OR::ClipToDrawable(from, left, top, readWidth, readHeight))
        return;
    const bool scaled = sourceWidth != width || sourceHeight != height;
    // A scaled partial read would be stretched over the whole box and misplaced, so nothing is
    // drawn.
    if (scaled && (readWidth != sourceWidth || readHeight != sourceHeight))
        return;
    GdkPixbuf* content = V2OR::ReadDrawablePixels(from, left, top, readWidth, readHeight);
    if (!content)
        return;
    if (scaled) {
        // The scaled copy is a new pixbuf: the unscaled one is released at once, and a failed
        // scale draws nothing.
        GdkPixbuf* resized = gdk_pixbuf_scale_simple(content, width, height, GDK_INTERP_BILINEAR);
        g_object_unref(content);
        content = resized;
        if (!content)
            return;
    }
    GdkRectangle drawn;
    // Only when the blend reports a drawn rectangle is that rectangle of the target's window
    // invalidated.
    if (V2OR::BlendPixbufOnto(to, target->get()->gc(), content, x + (left - sx), y + (top - sy), 255, drawn))
        V2OR::InvalidateZvrWindow(to, drawn.x, drawn.y, drawn.width, drawn.height);
    g_object_unref(content);
}
