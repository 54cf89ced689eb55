/*
 * Parses a GdkPixdata stream with parsePixdata and copies its rows into a new RGB pixbuf, with an
 * alpha channel only when the image has four channels.
 */
#include "toolkit/gtk/pixdata_pixbuf.h"

#include <cstring>

#include "toolkit/pixdata.h"

namespace Toolkit {

GdkPixbuf* createPixbufFromPixdata(std::span<const unsigned char> stream)
{
    PixdataImage image;
    if (parsePixdata(stream, image) != PixdataError::None)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, image.channels == 4, 8, image.width, image.height);
    if (!pixbuf)
        return nullptr;
    guchar* target = gdk_pixbuf_get_pixels(pixbuf);
    const size_t targetStride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const size_t rowBytes = static_cast<size_t>(image.width) * image.channels;
    // Copied row by row because the pixbuf's stride may differ from the stream's, so only width x
    // channels bytes of each row are moved.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(target + y * targetStride, image.pixels + y * image.rowstride, rowBytes);
    return pixbuf;
}

}  // namespace Toolkit
