/*
 * Records the doubles' calls as text lines and builds format headers byte by byte. RectText gives
 * the shared "name(l,t,r,b)" form used by the window's, canvas's and component's lines. The
 * canvas's client rectangle has its own mutex, so it can be set on one thread and read on another.
 * FormatHeader lays out the information header little-endian in the standard bitmap-information
 * layout, with the colour data words right after it.
 */
#include "render_doubles.h"

#include <cstdio>

namespace session_test {

std::string RectText(const char* name, int left, int top, int right, int bottom)
{
    // 96 characters hold the name and four ints of at most 11 characters each; snprintf cuts
    // anything longer rather than overrunning.
    char text[96];
    std::snprintf(text, sizeof text, "%s(%d,%d,%d,%d)", name, left, top, right, bottom);
    return text;
}

void RecordingWindow::mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Toolkit::Bitmap*)
{
    char text[96];
    std::snprintf(text, sizeof text, "mirrorBlit(%d,%d,%d,%d,%d,%d)", dx, dy, width, height, sx, sy);
    record.Add(text);
}

void RecordingCanvas::GetClientRect(Toolkit::Rect* rect)
{
    // Guards m_client against a SetClient on another thread, so a reader never sees half of an old
    // rectangle and half of a new one.
    std::lock_guard<std::mutex> lock(m_mutex);
    *rect = m_client;
}

void RecordingCanvas::SetClient(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client = Toolkit::Rect{0, 0, width, height};
}

RecordingComponent::RecordingComponent(int x, int y, int width, int height, bool visible)
{
    m_nX = x;
    m_nY = y;
    m_nWidth = width;
    m_nHeight = height;
    m_bVisible = visible;
}

void RecordingComponent::GetBits(void* ctx, Toolkit::Rect* dst, int dx, int dy)
{
    // The base class fills the bits first, so "draw" is recorded only after the real drawing has
    // returned.
    CImageComponent::GetBits(ctx, dst, dx, dy);
    record.Add("draw");
}

void RecordingComponent::UpdateRect(const Toolkit::Rect* rect)
{
    record.Add(RectText("update", rect->left, rect->top, rect->right, rect->bottom));
}

void RecordingComponent::OnMouseMove(unsigned int, Toolkit::Point pt)
{
    record.Add("move(" + std::to_string(pt.x) + "," + std::to_string(pt.y) + ")");
}

int RecordingComponent::CreateBitmap(const void*, DWORD)
{
    // Records the call and reports success without reading the header or making a bitmap.
    record.Add("format");
    return 1;
}

std::vector<uint8_t> FormatHeader(int width, int height, int depth, uint32_t compression, uint32_t clrUsed,
                                  const std::vector<uint32_t>& colorData)
{
    // The header starts zero-filled, so every field not put below (bytes 20 to 31 and 36 to 39)
    // stays zero.
    std::vector<uint8_t> header(kBitmapInfoHeaderSize + 4 * colorData.size(), 0);
    // Writes value low byte first: 0x0102 put with 2 bytes gives 0x02 at offset and 0x01 after it.
    auto put = [&](size_t offset, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, kBitmapInfoHeaderSize, 4);
    put(4, static_cast<uint32_t>(width), 4);
    put(8, static_cast<uint32_t>(height), 4);
    // The plane count is always 1 and both it and the depth are two-byte fields, so compression
    // starts at 16.
    put(12, 1, 2);
    put(14, static_cast<uint32_t>(depth), 2);
    put(16, compression, 4);
    // The colour words follow the header in the order given, one 4-byte word each.
    put(32, clrUsed, 4);
    for (size_t i = 0; i < colorData.size(); ++i)
        put(kBitmapInfoHeaderSize + 4 * i, colorData[i], 4);
    return header;
}

}  // namespace session_test
