/*
 * Lays out text with Pango once, at construction, wrapped at the box width, and keeps the laid-out
 * pixel size. Draw places that layout in its box, paints it on a device's drawable and invalidates
 * the box on the window the drawable names. The two static helpers build throwaway layouts to
 * measure text before any image exists: one with -1 for the width, for the size; one wrapped at a
 * given width, for the height.
 */
#include "widgets/gtk/v2or_text_image_private.h"

#include <gdk/gdk.h>

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/gtk/text_layout.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_device.h"

V2ORTextImagePrivate::V2ORTextImagePrivate(V2ORFont* font, const wchar_t* text, int boxWidth, int boxHeight,
                                           V2OR::TextFlags flags, V2ORColor colour)
    : m_nBoxWidth(boxWidth),
      m_nBoxHeight(boxHeight),
      m_pLayout(V2OR::CreateTextLayout(font, text, boxWidth, flags, colour)),
      m_eFlags(flags)
{
    // The text's laid-out size can differ from the box; Draw offsets single-line text by the
    // difference.
    const V2OR::Size size = V2OR::LayoutPixelSize(m_pLayout);
    m_nTextWidth = size.width;
    m_nTextHeight = size.height;
}

V2ORTextImagePrivate::~V2ORTextImagePrivate()
{
    KM_ASSERT_GUI_THREAD();
    g_object_unref(m_pLayout);
}

void V2ORTextImagePrivate::Draw(V2ORDevice* device, int x, int y)
{
    KM_ASSERT_GUI_THREAD();
    GdkDrawable* drawable = device ? static_cast<GdkDrawable*>(*device->get()) : nullptr;
    if (!drawable) {
        TK_LOG("no drawable, text not drawn\n");
        return;
    }
    if (m_nBoxWidth <= 0 || m_nBoxHeight <= 0)
        return;
    if (m_eFlags & V2OR::TextSingleLine) {
        if (m_eFlags & V2OR::TextTop) {
            // the text starts at the box's top
        } else if (m_eFlags & V2OR::TextBottom) {
            // With a box 20 high and text 14 high, bottom gives y + 6 and centre y + 3; text
            // taller than the box gives a negative offset and starts above the box.
            y += m_nBoxHeight - m_nTextHeight;
        } else if (m_eFlags & V2OR::TextVCenter) {
            y += (m_nBoxHeight - m_nTextHeight) / 2;
        }
        if (m_eFlags & V2OR::TextHCenter)
            x += (m_nBoxWidth - m_nTextWidth) / 2;
    }
    gdk_draw_layout(drawable, device->get()->gc(), x, y, m_pLayout);
    // The box is invalidated, not the text's extent, whatever offset was applied; the result is
    // not checked here.
    V2OR::InvalidateZvrWindow(drawable, x, y, m_nBoxWidth, m_nBoxHeight);
}

V2OR::Size V2ORTextImagePrivate::CalcRequiredSize(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags)
{
    // Same layout as the constructor builds, but with -1 for the width and 0 for the colour; it is
    // freed once measured.
    PangoLayout* layout = V2OR::CreateTextLayout(font, text, -1, flags, 0);
    const V2OR::Size size = V2OR::LayoutPixelSize(layout);
    g_object_unref(layout);
    return size;
}

int V2ORTextImagePrivate::CalcRequiredHeight(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags, int width)
{
    PangoLayout* layout = V2OR::CreateTextLayout(font, text, width, flags, 0);
    const int height = V2OR::LayoutPixelSize(layout).height;
    g_object_unref(layout);
    // A layout of height 0 is reported as 1 pixel.
    return height > 0 ? height : 1;
}
