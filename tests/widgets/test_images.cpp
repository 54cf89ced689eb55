/*
 * Builds solid-colour test pictures in two forms: a pixbuf filled directly, and a GdkPixdata blob
 * written byte by byte and registered in the resource manager under a new id. TestImages keeps its
 * blobs until it is destroyed, then registers an empty blob under each of its ids.
 */
#include "test_images.h"

#include "toolkit/resource_manager.h"

namespace widgets_test {

namespace {

// Shared by every TestImages object, so no two of them hand out the same id.
unsigned g_nextId = 900000;

// Writes the value most significant byte first: 0x01020304 becomes 01 02 03 04.
void PutWord(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

}  // namespace

GdkPixbuf* SolidPixbuf(int width, int height, uint32_t argb)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, argb << 8 | argb >> 24);  // 0xRRGGBBAA
    return pixbuf;
}

TestImages::~TestImages()
{
    for (unsigned id : m_ids)
        Toolkit::ResourceManager::instance().setForTesting(static_cast<int>(id), {});
}

unsigned TestImages::add(int width, int height, uint32_t argb)
{
    const uint32_t rowstride = static_cast<uint32_t>(width) * 4;
    // List elements keep their address when more are added, so the data pointer registered below
    // stays valid; the size is the 24-byte header plus 4 bytes per pixel, so 6 x 8 gives 24 + 192
    // = 216.
    std::vector<unsigned char>& blob = m_blobs.emplace_back(24 + size_t{rowstride} * height);
    PutWord(blob, 0, 0x47646B50);  // "GdkP"
    PutWord(blob, 4, static_cast<uint32_t>(blob.size()));
    PutWord(blob, 8, 0x01010002);  // raw 8-bit RGBA
    PutWord(blob, 12, rowstride);
    PutWord(blob, 16, static_cast<uint32_t>(width));
    PutWord(blob, 20, static_cast<uint32_t>(height));
    // Each pixel is written as R, G, B, A, so 0xFF808080 gives 80 80 80 FF.
    for (size_t at = 24; at < blob.size(); at += 4) {
        blob[at] = static_cast<unsigned char>(argb >> 16);
        blob[at + 1] = static_cast<unsigned char>(argb >> 8);
        blob[at + 2] = static_cast<unsigned char>(argb);
        blob[at + 3] = static_cast<unsigned char>(argb >> 24);
    }
    const unsigned id = g_nextId++;
    Toolkit::ResourceManager::instance().setForTesting(static_cast<int>(id), {blob.data(), blob.size()});
    m_ids.push_back(id);
    return id;
}

}  // namespace widgets_test
