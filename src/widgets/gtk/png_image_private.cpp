/*
 * Keeps a source pixbuf and one cached scaled copy, and draws them onto a device's drawable. The
 * boxed AlphaBlend scales through scaledTo, then either draws straight at full alpha or composites
 * through blendOnto. StretchBlt is that call at alpha 255. The unscaled AlphaBlend and
 * AlphaBlendCrop go straight to blendOnto. Each path asks the zvr window to repaint the drawn
 * area. MakeGrayScale changes the source pixels in place and drops the cached copy.
 */
#include "widgets/gtk/png_image_private.h"

#include <algorithm>

#include "toolkit/gtk/pixdata_pixbuf.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/resource_manager.h"
#include "widgets/gray_scale.h"
#include "widgets/gtk/drawable_pixels.h"
#include "widgets/gtk/v2or_device_private.h"
#include "widgets/gtk/zvr_window.h"
#include "widgets/v2or_device.h"

CPngImagePrivate::CPngImagePrivate(unsigned id)
{
    KM_ASSERT_GUI_THREAD();
    const Toolkit::ResourceBlob blob = Toolkit::ResourceManager::instance()[static_cast<int>(id)];
    // A blob that tests false means the id has no image: the early return leaves a 0 x 0 image
    // with no pixbuf.
    if (!blob) {
        TK_LOG("cannot find resource id %d\n", static_cast<int>(id));
        return;
    }
    m_pPixbuf = Toolkit::createPixbufFromPixdata(blob.bytes());
    if (!m_pPixbuf) {
        TK_LOG("cannot create pixmap from resource %d\n", static_cast<int>(id));
        return;
    }
    m_nWidth = gdk_pixbuf_get_width(m_pPixbuf);
    m_nHeight = gdk_pixbuf_get_height(m_pPixbuf);
}

CPngImagePrivate::CPngImagePrivate(GdkPixbuf* pixbuf) : m_pPixbuf(pixbuf)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pPixbuf)
        return;
    m_nWidth = gdk_pixbuf_get_width(m_pPixbuf);
    m_nHeight = gdk_pixbuf_get_height(m_pPixbuf);
}

CPngImagePrivate::~CPngImagePrivate()
{
    if (!m_pPixbuf)
        return;
    KM_ASSERT_GUI_THREAD();
    if (m_pScaled)
        g_object_unref(m_pScaled);
    g_object_unref(m_pPixbuf);
}

GdkPixbuf* CPngImagePrivate::scaledTo(int width, int height)
{
    // At the source's own size the source itself is returned and the cache is untouched: a 32 x 32
    // image drawn at 32 x 32 allocates no copy.
    if (width == m_nWidth && height == m_nHeight)
        return m_pPixbuf;
    // Each side is kept at least one pixel, the smallest size gdk_pixbuf_scale_simple can make.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    // Only one scaled size is cached: drawing at 64 x 64, then 48 x 48, then 64 x 64 again scales
    // three times.
    if (m_pScaled && gdk_pixbuf_get_width(m_pScaled) == width && gdk_pixbuf_get_height(m_pScaled) == height)
        return m_pScaled;
    if (m_pScaled)
        g_object_unref(m_pScaled);
    m_pScaled = gdk_pixbuf_scale_simple(m_pPixbuf, width, height, GDK_INTERP_NEAREST);
    return m_pScaled;
}

GdkDrawable* CPngImagePrivate::drawableOf(V2ORDevice* device)
{
    GdkDrawable* drawable = device ? static_cast<GdkDrawable*>(*device->get()) : nullptr;
    if (!drawable)
        TK_LOG("no drawable, image not drawn\n");
    return drawable;
}

bool CPngImagePrivate::blendOnto(V2ORDevice* device, GdkPixbuf* image, int x, int y, unsigned char alpha)
{
    // Every caller has passed the device through drawableOf first, so device and drawable are
    // non-null here.
    GdkDrawable* drawable = *device->get();
    GdkRectangle drawn;
    if (!V2OR::BlendPixbufOnto(drawable, device->get()->gc(), image, x, y, alpha, drawn))
        return false;
    // Only the rectangle the blend reports as drawn is invalidated, which can be smaller than the
    // image when the box reaches past the drawable.
    if (!V2OR::InvalidateZvrWindow(drawable, drawn.x, drawn.y, drawn.width, drawn.height))
        TK_LOG("*** Warning: no window is set\n");
    return true;
}

void CPngImagePrivate::AlphaBlend(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_pPixbuf || width <= 0 || height <= 0)
        return;
    GdkDrawable* drawable = drawableOf(device);
    GdkPixbuf* image = drawable ? scaledTo(width, height) : nullptr;
    if (!image)
        return;
    // Below full alpha the pixels under the box must be read back and composited; at 255 the image
    // simply replaces them.
    if (alpha != 255) {
        blendOnto(device, image, x, y, alpha);
        return;
    }
    gdk_draw_pixbuf(drawable, device->get()->gc(), image, 0, 0, x, y, width, height, GDK_RGB_DITHER_NONE, 0, 0);
    V2OR::InvalidateZvrWindow(drawable, x, y, width, height);
}

void CPngImagePrivate::StretchBlt(V2ORDevice* device, int x, int y, int width, int height)
{
    AlphaBlend(device, x, y, width, height, 255);
}

void CPngImagePrivate::AlphaBlend(V2ORDevice* device, int x, int y, unsigned char alpha)
{
    KM_ASSERT_GUI_THREAD();
    if (m_pPixbuf && drawableOf(device))
        blendOnto(device, m_pPixbuf, x, y, alpha);
}

void CPngImagePrivate::AlphaBlendCrop(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha)
{
    KM_ASSERT_GUI_THREAD();
    // Clamped to the source so the subpixbuf stays inside it: a 100 x 20 box over a 64 x 64 image
    // blends its top 64 x 20. With no source both sizes become 0 and the call returns.
    width = std::min(width, m_nWidth);
    height = std::min(height, m_nHeight);
    if (!m_pPixbuf || width <= 0 || height <= 0 || !drawableOf(device))
        return;
    // The subpixbuf shares the source's pixels, so the unref below drops only this view.
    GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(m_pPixbuf, 0, 0, width, height);
    blendOnto(device, part, x, y, alpha);
    g_object_unref(part);
}

void CPngImagePrivate::MakeGrayScale()
{
    KM_ASSERT_GUI_THREAD();
    // Only 8 bits per sample are greyed; any other depth leaves the image unchanged.
    if (!m_pPixbuf || gdk_pixbuf_get_bits_per_sample(m_pPixbuf) != 8)
        return;
    V2OR::MakeGrayScalePixels(gdk_pixbuf_get_pixels(m_pPixbuf), m_nWidth, m_nHeight,
                              static_cast<size_t>(gdk_pixbuf_get_rowstride(m_pPixbuf)),
                              gdk_pixbuf_get_n_channels(m_pPixbuf));
    // A copy scaled before greying would still show the colours.
    if (m_pScaled) {
        g_object_unref(m_pScaled);
        m_pScaled = nullptr;
    }
}
