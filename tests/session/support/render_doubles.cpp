/*
 * Implements the recording doubles: each window, canvas and component call adds a text line to its
 * Recorder, and the window also paints into a private RGB frame once Paint has sized it. Clip
 * calls edit a per-pixel mask that Put consults, so mirrorBlit and fillRectangle change only
 * pixels that are still drawable, and PixelAt reads the result back. Paint must come before any
 * drawing for pixels to change, because until then the frame is empty and both drawing paths skip
 * it. FormatHeader builds the little-endian information header and the colour words that the
 * screen packets carry.
 */
#include "render_doubles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolkit/bitmap.h"

namespace session_test {

std::string RectText(const char* name, int left, int top, int right, int bottom)
{
    // Output longer than 95 characters is truncated by snprintf, so the buffer is never overrun.
    char text[96];
    std::snprintf(text, sizeof text, "%s(%d,%d,%d,%d)", name, left, top, right, bottom);
    return text;
}

void RecordingWindow::initClipRegion()
{
    record.Add("initClip");
    // Every pixel becomes drawable again and the mask keeps its size; before Paint the mask is
    // empty, so this changes nothing.
    m_clip.assign(m_clip.size(), true);
}

void RecordingWindow::excludeClipRect(const Toolkit::Rect& r)
{
    record.Add(RectText("exclude", r.left, r.top, r.right, r.bottom));
    // The rectangle is clamped to the frame, and right and bottom are exclusive: exclude(-5,2,3,4)
    // on a 10x10 frame clears columns 0 to 2 of rows 2 and 3.
    for (int y = std::max(0, r.top); y < std::min(r.bottom, m_nFrameHeight); ++y)
        for (int x = std::max(0, r.left); x < std::min(r.right, m_nFrameWidth); ++x)
            m_clip[static_cast<size_t>(y) * m_nFrameWidth + x] = false;
}

void RecordingWindow::intersectClipRect(const Toolkit::Rect& r)
{
    record.Add(RectText("intersect", r.left, r.top, r.right, r.bottom));
    // Every pixel outside r is cleared, so repeated intersects narrow the drawable area to the
    // overlap of all their rectangles, and pixels already cleared stay cleared.
    for (int y = 0; y < m_nFrameHeight; ++y)
        for (int x = 0; x < m_nFrameWidth; ++x)
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
                m_clip[static_cast<size_t>(y) * m_nFrameWidth + x] = false;
}

void RecordingWindow::Put(int x, int y, const unsigned char* rgb)
{
    // Off-frame coordinates are dropped, which lets blits and fills reach partly outside the
    // frame.
    if (x < 0 || y < 0 || x >= m_nFrameWidth || y >= m_nFrameHeight)
        return;
    const size_t at = static_cast<size_t>(y) * m_nFrameWidth + x;
    // A clipped-out pixel keeps its earlier value, so a test can tell it apart from a drawn one.
    if (m_clip[at])
        std::memcpy(&m_frame[at * 3], rgb, 3);
}

void RecordingWindow::mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Toolkit::Bitmap* bitmap)
{
    char text[96];
    std::snprintf(text, sizeof text, "mirrorBlit(%d,%d,%d,%d,%d,%d)", dx, dy, width, height, sx, sy);
    record.Add(text);
    // The call is recorded before this check, so tests that never call Paint still see it.
    if (m_frame.empty() || !bitmap)
        return;
    auto* source = const_cast<Toolkit::Bitmap*>(bitmap);
    const unsigned char* bits = source->getPointer();
    const int bw = source->getWidth();
    const int bh = source->getHeight();
    // With bh 4, sy 1 and j 0, the row read is 4 - 1 - 1 = 2 of the stored rows.
    for (int j = 0; j < height; ++j) {
        // Rows of the flipped image: sy counts from its top.
        const int row = bh - 1 - (sy + j);
        for (int i = 0; i < width; ++i) {
            const int column = sx + i;
            // Source pixels outside the bitmap, or a bitmap without bits, leave the destination as
            // it was; otherwise Put copies the first three bytes of each source pixel, whatever
            // its bytes per pixel.
            if (bits && row >= 0 && row < bh && column >= 0 && column < bw)
                Put(dx + i, dy + j,
                    bits + static_cast<size_t>(row) * source->getBytesPerLine() + column * source->getBytesPerPixel());
        }
    }
}

void RecordingWindow::fillRectangle(int x, int y, int width, int height, Toolkit::Color color)
{
    // The line uses an exclusive right and bottom: a 4x5 fill at 2,3 is recorded as fill(2,3,6,8).
    record.Add(RectText("fill", x, y, x + width, y + height));
    const unsigned char rgb[3] = {color.red, color.green, color.blue};
    // The empty-frame test skips every pixel before Paint, while the fill is still recorded.
    for (int j = 0; j < height && !m_frame.empty(); ++j)
        for (int i = 0; i < width; ++i)
            Put(x + i, y + j, rgb);
}

void RecordingWindow::Paint(int width, int height)
{
    m_nFrameWidth = width;
    m_nFrameHeight = height;
    m_frame.assign(static_cast<size_t>(width) * height * 3, 0);
    // Byte i gets 1 + i % 3, so every pixel starts as (1, 2, 3) until something draws on it.
    for (size_t i = 0; i < m_frame.size(); ++i)
        m_frame[i] = static_cast<unsigned char>(1 + i % 3);
    // Any earlier clip is discarded: the new mask marks every pixel as drawable.
    m_clip.assign(static_cast<size_t>(width) * height, true);
}

std::array<int, 3> RecordingWindow::PixelAt(int x, int y) const
{
    // There is no bounds check, so x and y must lie inside the frame and Paint must already have
    // run.
    const size_t at = (static_cast<size_t>(y) * m_nFrameWidth + x) * 3;
    return {m_frame[at], m_frame[at + 1], m_frame[at + 2]};
}

void RecordingCanvas::GetClientRect(Toolkit::Rect* rect)
{
    // The mutex keeps this read from seeing a half-written rectangle while SetClient runs on
    // another thread.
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
    // The base class draws first, and only then is "draw" recorded.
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

// The header is not read; the call always returns 1 after recording "format".
int RecordingComponent::CreateBitmap(const void*, DWORD)
{
    record.Add("format");
    return 1;
}

std::vector<uint8_t> FormatHeader(int width, int height, int depth, uint32_t compression, uint32_t clrUsed,
                                  const std::vector<uint32_t>& colorData)
{
    // Bytes that no put below writes stay zero, and the colour words follow the header at four
    // bytes each.
    std::vector<uint8_t> header(kBitmapInfoHeaderSize + 4 * colorData.size(), 0);
    // put writes the low `bytes` bytes of value in little-endian order: put(4, 640, 4) writes 80
    // 02 00 00.
    auto put = [&](size_t offset, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, kBitmapInfoHeaderSize, 4);
    put(4, static_cast<uint32_t>(width), 4);
    put(8, static_cast<uint32_t>(height), 4);
    // The plane count is 1.
    put(12, 1, 2);
    put(14, static_cast<uint32_t>(depth), 2);
    put(16, compression, 4);
    put(32, clrUsed, 4);
    // Word i lands at kBitmapInfoHeaderSize + 4*i; a 16-entry table makes the header 64 bytes
    // longer.
    for (size_t i = 0; i < colorData.size(); ++i)
        put(kBitmapInfoHeaderSize + 4 * i, colorData[i], 4);
    return header;
}

}  // namespace session_test
