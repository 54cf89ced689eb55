/*
 * Renders an ImageEntry through its painter onto a new cairo image surface, then serialises the
 * pixels as a GdkPixdata stream. RenderSurface must run first, because EncodePixdata reads the
 * surface's memory directly. It turns cairo's premultiplied native-endian words into straight RGB
 * or RGBA bytes and pads each row to the stream's rowstride.
 */
#include "pixdata.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace artgen {

namespace {

constexpr uint32_t kMagic = 0x47646B50;  // "GdkP"
constexpr uint32_t kRawRgba8 = 0x01010002;
constexpr uint32_t kRawRgb8 = 0x01010001;

// Writes the most significant byte first, as the header words need: 0x01020304 becomes the bytes
// 01 02 03 04.
void PutBigEndian(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// cairo keeps colour premultiplied by alpha; the stream carries it straight.
unsigned char Unpremultiply(uint32_t channel, uint32_t alpha)
{
    // A fully transparent pixel has no colour left to recover, so each of its channels becomes
    // zero.
    if (alpha == 0)
        return 0;
    // Rounds to the nearest value: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128.
    return static_cast<unsigned char>((channel * 255 + alpha / 2) / alpha);
}

}  // namespace

cairo_surface_t* RenderSurface(const ImageEntry& entry)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(entry.rgb ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, entry.width, entry.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create a surface for image " + std::to_string(entry.id));
    cairo_t* cr = cairo_create(surface);
    // RGB24 keeps no alpha, so the white ground is needed. Without it, any partly covered pixel
    // would end up blended toward the new surface's zeroed, black pixels.
    if (entry.rgb) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    entry.paint(cr, entry.width, entry.height);
    // The status is read before cairo_destroy releases the context. The flush that follows lets
    // callers read the pixel memory directly.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("drawing image " + std::to_string(entry.id) + " failed: " +
                                 cairo_status_to_string(status));
    return surface;
}

std::vector<unsigned char> EncodePixdata(cairo_surface_t* surface, bool rgb)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const uint32_t channels = rgb ? 3 : 4;
    // The row is rounded up to a multiple of 4: an RGB image of width 5 needs 15 bytes, and (15 +
    // 3) & ~3 = 16 leaves one padding byte.
    const uint32_t rowstride = (static_cast<uint32_t>(width) * channels + 3) & ~3u;

    std::vector<unsigned char> out;
    out.reserve(24 + rowstride * static_cast<size_t>(height));
    PutBigEndian(out, kMagic);
    // The length word counts the 24 header bytes plus every padded row.
    PutBigEndian(out, 24 + rowstride * static_cast<uint32_t>(height));
    PutBigEndian(out, rgb ? kRawRgb8 : kRawRgba8);
    PutBigEndian(out, rowstride);
    PutBigEndian(out, static_cast<uint32_t>(width));
    PutBigEndian(out, static_cast<uint32_t>(height));
    for (int y = 0; y < height; ++y) {
        const size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;  // a native-endian word: alpha, red, green, blue from the top
            std::memcpy(&pixel, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
            // RGB24 leaves the top byte undefined, so alpha is taken as 255. Unpremultiply then
            // returns each channel unchanged.
            const uint32_t a = rgb ? 255 : pixel >> 24;
            out.push_back(Unpremultiply((pixel >> 16) & 0xFF, a));
            out.push_back(Unpremultiply((pixel >> 8) & 0xFF, a));
            out.push_back(Unpremultiply(pixel & 0xFF, a));
            if (!rgb)
                out.push_back(static_cast<unsigned char>(a));
        }
        // Pads the row with zeros up to rowstride; for RGBA this adds nothing.
        out.resize(rowStart + rowstride, 0);
    }
    return out;
}

}  // namespace artgen
