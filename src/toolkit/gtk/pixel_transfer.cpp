/*
 * Stages Xrgb areas into kept transfer images and draws them all to the window in one flush. stage
 * chooses the client or shared-memory image by the area's pixel count, has imageFor supply one
 * sized to the whole window, copies the rows in and records the area with an owned copy of its
 * clip. flush draws the records through one GC of its own, frees them, then syncs or flushes the
 * display. Images are never replaced while records point into them.
 */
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
    // Both kept images are released and emptied, so the next stage makes fresh ones for whatever
    // window it is given.
    for (Image* each : {&m_shared, &m_client}) {
        if (each->image)
            g_object_unref(each->image);
        *each = Image{};
    }
    if (m_gc)
        g_object_unref(m_gc);
    m_gc = nullptr;
    m_gcClipped = false;
}

void PixelTransfer::dropStaged()
{
    for (Staged& staged : m_staged)
        if (staged.clip)
            gdk_region_destroy(staged.clip);
    m_staged.clear();
}

GdkImage* PixelTransfer::imageFor(GdkDrawable* window, GdkImageType type, int width, int height)
{
    // NORMAL requests use the client image and FASTEST ones (large areas) the shared one, so each
    // kind is cached on its own.
    Image& kept = type == GDK_IMAGE_NORMAL ? m_client : m_shared;
    GdkVisual* visual = gdk_drawable_get_visual(window);
    // An image at least as large as the window and on the same visual is reused; one that was made
    // but does not take Xrgb keeps returning null here without being made again.
    if (kept.image && kept.width >= width && kept.height >= height && kept.visual == visual)
        return kept.direct ? kept.image : nullptr;
    // What is staged lives in the old images: none is replaced under it.
    if (!m_staged.empty() || width > kMaxImageWidth || width <= 0 || height <= 0)
        return nullptr;
    if (kept.image)
        g_object_unref(kept.image);
    kept = Image{};
    // kMaxImageWidth is 0xFFFF / 4 = 16383 pixels, so rows of 4 bytes a pixel stay within 65532
    // bytes.
    kept.image = gdk_image_new(type, visual, width, height);
    if (!kept.image) {
        TK_LOG("cannot make a %d x %d transfer image\n", width, height);
        return nullptr;
    }
    kept.direct = TakesXrgb(kept.image);
    kept.width = gdk_image_get_width(kept.image);
    kept.height = gdk_image_get_height(kept.image);
    kept.visual = gdk_image_get_visual(kept.image);
    TK_LOG("transfer image %d x %d, %s, %s\n", width, height,
           gdk_image_get_image_type(kept.image) == GDK_IMAGE_SHARED ? "shared memory" : "client memory",
           kept.direct ? "Xrgb" : "another visual: drawn through pixbufs");
    return kept.direct ? kept.image : nullptr;
}

bool PixelTransfer::stage(GdkDrawable* window, const unsigned char* rows, long long stride, int step, int dx, int dy,
                          int width, int height, const GdkRegion* clip)
{
    KM_ASSERT_GUI_THREAD();
    int windowWidth = 0, windowHeight = 0;
    gdk_drawable_get_size(window, &windowWidth, &windowHeight);
    // Example: a 200 x 200 area (40000 pixels) takes the shared-memory image, a 100 x 100 one
    // (10000 pixels) the client image.
    const bool large = static_cast<long long>(width) * height >= kSharedFrom;
    // The image is asked for at the window's size, not the area's, so one image serves every area
    // of that window.
    GdkImage* image = imageFor(window, large ? GDK_IMAGE_FASTEST : GDK_IMAGE_NORMAL, windowWidth, windowHeight);
    if (!image || width <= 0 || height <= 0 || dx < 0 || dy < 0 || dx + width > gdk_image_get_width(image) ||
        dy + height > gdk_image_get_height(image))
        return false;
    auto* to = static_cast<unsigned char*>(gdk_image_get_pixels(image));
    const size_t line = gdk_image_get_bytes_per_line(image);
    const size_t bytes = 4 * static_cast<size_t>(width);
    for (int row = 0; row < height; ++row)
        std::memcpy(to + (static_cast<size_t>(dy) + row) * line + 4 * static_cast<size_t>(dx),
                    rows + static_cast<long long>(row) * step * stride, bytes);
    const GdkRectangle area = {dx, dy, width, height};
    // A clip around the whole area changes nothing: drawn without one.
    const bool cuts = clip && gdk_region_rect_in(clip, &area) != GDK_OVERLAP_RECTANGLE_IN;
    m_staged.push_back({image, area, cuts ? gdk_region_copy(clip) : nullptr});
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

bool PixelTransfer::flush(GdkDrawable* window)
{
    KM_ASSERT_GUI_THREAD();
    if (m_staged.empty())
        return false;
    // The GC is made on the first flush and kept until reset, so it is made for the first window
    // flushed to.
    if (!m_gc) {
        m_gc = gdk_gc_new(window);
        gdk_gc_set_subwindow(m_gc, GDK_CLIP_BY_CHILDREN);
        m_gcClipped = false;
    }
    bool shared = false;
    for (const Staged& staged : m_staged) {
        // The clip is set only when this area has one or the GC still holds an earlier one, which
        // a null clip then clears; a run of unclipped areas sends no clip changes.
        if (staged.clip || m_gcClipped) {
            gdk_gc_set_clip_region(m_gc, staged.clip);
            m_gcClipped = staged.clip != nullptr;
        }
        const GdkRectangle& a = staged.area;
        gdk_draw_image(window, m_gc, staged.image, a.x, a.y, a.x, a.y, a.width, a.height);
        shared = shared || gdk_image_get_image_type(staged.image) == GDK_IMAGE_SHARED;
    }
    dropStaged();
    GdkDisplay* display = gdk_drawable_get_display(window);
    // The server reads shared memory after the request: that image is free again only
    // once it has answered. Client memory went with the request.
    if (shared)
        gdk_display_sync(display);
    else
        gdk_display_flush(display);
    return true;
}

}  // namespace Toolkit
