/*
 * Wraps one GdkPixbuf of 8-bit RGB samples, made blank, from XPM data or from a resource's
 * pixdata. It answers size and layout queries from that pixbuf and returns null or 0 while there
 * is none. The Xrgb flag changes only how getPixel reads bytes and what getFormat reports; the
 * pixbuf itself is a plain 4-channel one. addAlphaChannel replaces the pixbuf and drops the old
 * reference.
 */
#include "toolkit/gtk/bitmap_private.h"

#include <cstdint>
#include <cstring>

#include "platform/errors/km_assert.h"
#include "toolkit/gtk/pixdata_pixbuf.h"
#include "toolkit/log.h"
#include "toolkit/resource_manager.h"

namespace Toolkit {

BitmapPrivate::BitmapPrivate(int width, int height, int bpp)
{
    TK_LOG("width: %d, height:%d, bpp: %d\n", width, height, bpp);
    if (width > 0 && height > 0)
        m_pBuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, bpp == 32, 8, width, height);
    if (!m_pBuf)
        TK_LOG("cannot allocate buffer\n");
}

BitmapPrivate::BitmapPrivate(int width, int height, PixelFormat format)
    : BitmapPrivate(width, height, format == PixelFormat::Rgb ? 24 : 32)
{
    // Set after the delegated constructor, so an Xrgb bitmap is a 4-channel pixbuf that is only
    // tagged for getPixel and getFormat.
    m_bXrgb = format == PixelFormat::Xrgb;
}

BitmapPrivate::BitmapPrivate(const char* const* xpm)
{
    TK_TRACE();
    if (xpm)
        m_pBuf = gdk_pixbuf_new_from_xpm_data(const_cast<const char**>(xpm));
    if (m_pBuf)
        TK_LOG("created from XPM struct at %p, width %d, height %d\n", static_cast<const void*>(xpm),
               gdk_pixbuf_get_width(m_pBuf), gdk_pixbuf_get_height(m_pBuf));
    else
        TK_LOG("cannot create pixmap from memory struct at %p\n", static_cast<const void*>(xpm));
}

BitmapPrivate::BitmapPrivate(int id)
{
    TK_TRACE();
    const ResourceBlob blob = ResourceManager::instance()[id];
    // An unknown id, like pixdata that fails to decode, leaves the bitmap without a buffer.
    if (!blob) {
        TK_LOG("cannot find resource id %d\n", id);
        return;
    }
    m_pBuf = createPixbufFromPixdata(blob.bytes());
    if (!m_pBuf) {
        TK_LOG("cannot create pixmap from resource %d\n", id);
        return;
    }
    TK_LOG("created from resource %d, width %d, height %d\n", id, gdk_pixbuf_get_width(m_pBuf),
           gdk_pixbuf_get_height(m_pBuf));
}

BitmapPrivate::~BitmapPrivate()
{
    TK_TRACE();
    if (m_pBuf)
        g_object_unref(m_pBuf);
}

unsigned char* BitmapPrivate::getPointer()
{
    return m_pBuf ? gdk_pixbuf_get_pixels(m_pBuf) : nullptr;
}

void BitmapPrivate::getRect(Rect* rect) const
{
    *rect = {0, 0, getWidth(), getHeight()};
}

Color BitmapPrivate::getPixel(int x, int y) const
{
    TK_TRACE();
    KM_ASSERT(m_pBuf);
    const int channels = gdk_pixbuf_get_n_channels(m_pBuf);
    TK_LOG("n_channels: %d\n", channels);
    KM_ASSERT(gdk_pixbuf_get_colorspace(m_pBuf) == GDK_COLORSPACE_RGB);
    KM_ASSERT(gdk_pixbuf_get_bits_per_sample(m_pBuf) == 8);
    const int width = gdk_pixbuf_get_width(m_pBuf);
    const int height = gdk_pixbuf_get_height(m_pBuf);
    KM_ASSERT(x >= 0 && x < width);
    KM_ASSERT(y >= 0 && y < height);
    // The byte offset is y times the rowstride plus x times the channel count: x 2, y 1, rowstride
    // 12 and 3 channels give 18.
    const guchar* p = gdk_pixbuf_get_pixels(m_pBuf) + y * gdk_pixbuf_get_rowstride(m_pBuf) + x * channels;
    if (m_bXrgb) {
        uint32_t word = 0;
        // memcpy reads the word in host byte order with no alignment need. With the bytes B, G, R,
        // X in memory on a little-endian machine, red lands in bits 16 to 23.
        std::memcpy(&word, p, sizeof word);
        return {0, static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 8),
                static_cast<unsigned char>(word)};
    }
    return {static_cast<unsigned char>(channels == 4 ? p[3] : 0), p[0], p[1], p[2]};
}

PixelFormat BitmapPrivate::getFormat() const
{
    if (m_bXrgb)
        return PixelFormat::Xrgb;
    return m_pBuf && gdk_pixbuf_get_has_alpha(m_pBuf) ? PixelFormat::Rgba : PixelFormat::Rgb;
}

int BitmapPrivate::getBytesPerPixel() const
{
    return m_pBuf ? gdk_pixbuf_get_n_channels(m_pBuf) : 0;
}

int BitmapPrivate::getBytesPerLine() const
{
    return m_pBuf ? gdk_pixbuf_get_rowstride(m_pBuf) : 0;
}

int BitmapPrivate::getWidth() const
{
    return m_pBuf ? gdk_pixbuf_get_width(m_pBuf) : 0;
}

int BitmapPrivate::getHeight() const
{
    return m_pBuf ? gdk_pixbuf_get_height(m_pBuf) : 0;
}

void BitmapPrivate::addAlphaChannel()
{
    if (!m_pBuf || gdk_pixbuf_get_has_alpha(m_pBuf) || m_bXrgb)
        return;
    // With substitute FALSE, every new alpha is 255. The old pixbuf is released only once the copy
    // exists.
    GdkPixbuf* withAlpha = gdk_pixbuf_add_alpha(m_pBuf, FALSE, 0, 0, 0);
    if (!withAlpha)
        return;  // no memory: the bitmap stays as it was
    g_object_unref(m_pBuf);
    m_pBuf = withAlpha;
}

}  // namespace Toolkit
