#include "toolkit/gtk/pixel_transfer.h"

#include <cstring>

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"

namespace Toolkit {

namespace {

// A GdkImage holds its bytes per line in 16 bits.
constexpr int kMaxImageWidth = 0xFFFF / 4;

// The visual and image take Xrgb words as they are.
bool TakesXrgb(GdkImage* image)
{
    GdkVisual* visual = gdk_image_get_visual(image);
    if (!visual || gdk_visual_get_visual_type(visual) != GDK_VISUAL_TRUE_COLOR)
        return false;
    guint32 red = 0, green = 0, blue = 0;
    gdk_visual_get_red_pixel_details(visual, &red, nullptr, nullptr);
    gdk_visual_get_green_pixel_details(visual, &green, nullptr, nullptr);
    gdk_visual_get_blue_pixel_details(visual, &blue, nullptr, nullptr);
    const GdkByteOrder machine = G_BYTE_ORDER == G_LITTLE_ENDIAN ? GDK_LSB_FIRST : GDK_MSB_FIRST;
    return red == 0xFF0000 && green == 0xFF00 && blue == 0xFF && gdk_image_get_bits_per_pixel(image) == 32 &&
           gdk_image_get_byte_order(image) == machine;
}

}  // namespace

PixelTransfer::~PixelTransfer()
{
    reset();
}

void PixelTransfer::reset()
{
    KM_ASSERT_GUI_THREAD();
    dropStaged();
    if (m_pImage)
        g_object_unref(m_pImage);
    m_pImage = nullptr;
    m_bDirect = false;
}

void PixelTransfer::dropStaged()
{
    for (Staged& staged : m_staged)
        if (staged.clip)
            gdk_region_destroy(staged.clip);
    m_staged.clear();
}

GdkImage* PixelTransfer::imageFor(GdkDrawable* window, int width, int height)
{
    if (m_pImage && gdk_image_get_width(m_pImage) >= width && gdk_image_get_height(m_pImage) >= height &&
        gdk_image_get_visual(m_pImage) == gdk_drawable_get_visual(window))
        return m_bDirect ? m_pImage : nullptr;
    // What is staged lives in the old image: it is not replaced under it.
    if (!m_staged.empty() || width > kMaxImageWidth || width <= 0 || height <= 0)
        return nullptr;
    reset();
    m_pImage = gdk_image_new(GDK_IMAGE_FASTEST, gdk_drawable_get_visual(window), width, height);
    if (!m_pImage) {
        TK_LOG("cannot make a %d x %d transfer image\n", width, height);
        return nullptr;
    }
    m_bDirect = TakesXrgb(m_pImage);
    TK_LOG("transfer image %d x %d, %s, %s\n", width, height,
           gdk_image_get_image_type(m_pImage) == GDK_IMAGE_SHARED ? "shared memory" : "client memory",
           m_bDirect ? "Xrgb" : "another visual: drawn through pixbufs");
    return m_bDirect ? m_pImage : nullptr;
}

bool PixelTransfer::stage(GdkDrawable* window, const unsigned char* rows, long long stride, int step, int dx, int dy,
                          int width, int height, const GdkRegion* clip)
{
    KM_ASSERT_GUI_THREAD();
    int windowWidth = 0, windowHeight = 0;
    gdk_drawable_get_size(window, &windowWidth, &windowHeight);
    GdkImage* image = imageFor(window, windowWidth, windowHeight);
    if (!image || width <= 0 || height <= 0 || dx < 0 || dy < 0 || dx + width > gdk_image_get_width(image) ||
        dy + height > gdk_image_get_height(image))
        return false;
    auto* to = static_cast<unsigned char*>(gdk_image_get_pixels(image));
    const size_t line = gdk_image_get_bytes_per_line(image);
    const size_t bytes = 4 * static_cast<size_t>(width);
    for (int row = 0; row < height; ++row)
        std::memcpy(to + (static_cast<size_t>(dy) + row) * line + 4 * static_cast<size_t>(dx),
                    rows + static_cast<long long>(row) * step * stride, bytes);
    m_staged.push_back({{dx, dy, width, height}, clip ? gdk_region_copy(clip) : nullptr});
    return true;
}

bool PixelTransfer::overlapsStaged(const GdkRectangle& area) const
{
    for (const Staged& staged : m_staged) {
        GdkRectangle common;
        if (gdk_rectangle_intersect(&staged.area, &area, &common))
            return true;
    }
    return false;
}

bool PixelTransfer::flush(GdkDrawable* window, GdkGC* gc, const GdkRegion* restore)
{
    KM_ASSERT_GUI_THREAD();
    if (m_staged.empty())
        return false;
    for (const Staged& staged : m_staged) {
        gdk_gc_set_clip_region(gc, staged.clip);
        const GdkRectangle& a = staged.area;
        gdk_draw_image(window, gc, m_pImage, a.x, a.y, a.x, a.y, a.width, a.height);
    }
    gdk_gc_set_clip_region(gc, restore);
    dropStaged();
    // The server reads shared memory after the request: the image is free again (and the
    // picture on the screen) only once it has answered.
    gdk_display_sync(gdk_drawable_get_display(window));
    return true;
}

}  // namespace Toolkit
