// libFuzzer target: arbitrary bytes as a built-in image's pixel-data stream, through
// the checked reader and into a pixbuf. Refusal is fine; a fault, leak or overread is not.
#include <cstddef>
#include <cstdint>
#include <span>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "toolkit/gtk/pixdata_pixbuf.h"
#include "toolkit/pixdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    Toolkit::PixdataImage image;
    if (Toolkit::parsePixdata(bytes, image) != Toolkit::PixdataError::None)
        return 0;
    // Touch the last byte the image claims, so a wrong bound shows as an overread.
    volatile unsigned char last = image.pixels[(image.height - 1) * image.rowstride + image.width * image.channels - 1];
    (void)last;
    if (GdkPixbuf* pixbuf = Toolkit::createPixbufFromPixdata(bytes))
        g_object_unref(pixbuf);
    return 0;
}
