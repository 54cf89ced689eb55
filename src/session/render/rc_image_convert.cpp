// The screen renderer's 100-percent conversion and the row decoder shared with the scaled
// conversions.
#include <algorithm>
#include <cstring>

#include "session/render/rc_image_source.h"
#include "session/render/repaint_batch.h"
#include "toolkit/bitmap.h"

namespace {

using Source = CRCImageRenderer::Source;
using Toolkit::PixelFormat;

// One pixel out: R, G, B bytes (Rgb), or the word 0x00RRGGBB (Xrgb).
template <bool Grey, PixelFormat Format>
inline void Put(unsigned char* out, uint8_t r, uint8_t g, uint8_t b)
{
    // With Grey set, all three channels become GreyOf of the pixel, so both formats receive a grey
    // pixel.
    if constexpr (Grey)
        r = g = b = GreyOf(r, g, b);
    if constexpr (Format == PixelFormat::Xrgb) {
        // memcpy writes the word's four bytes in the machine's byte order at any alignment of out.
        const uint32_t word = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        std::memcpy(out, &word, sizeof word);
    } else {
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
}

template <PixelFormat Format>
inline void PutEntry(unsigned char* out, const uint8_t* entry)
{
    // When MakeSource chose the grey table, its entries are already grey, so no second conversion
    // is applied here.
    Put<false, Format>(out, entry[0], entry[1], entry[2]);
}

template <bool Grey, PixelFormat Format, int Bytes>
void ConvertMasked(const Source& s, const unsigned char* p, int count, unsigned char* out, int pixel)
{
    const auto& red = s.channels[0];
    const auto& green = s.channels[1];
    const auto& blue = s.channels[2];
    for (int i = 0; i < count; ++i, p += Bytes, out += pixel) {
        // v holds the pixel's bytes as a little-endian number: two bytes for 15 and 16 bits, the
        // low three for 24 and 32. Each channel's value then comes from the mask and shifts that
        // MakeSource stored.
        uint32_t v = p[0] | (uint32_t{p[1]} << 8);
        if constexpr (Bytes >= 3)
            v |= uint32_t{p[2]} << 16;
        Put<Grey, Format>(out, red.Of(v), green.Of(v), blue.Of(v));
    }
}

// 24 and 32 bits whose channels are whole bytes.
template <bool Grey, PixelFormat Format, int Bytes>
void ConvertBytes(const Source& s, const unsigned char* p, int count, unsigned char* out, int pixel)
{
    // byteIndex holds, for red, green and blue, which byte of the pixel carries that channel;
    // MakeSource sets it for whole-byte channels.
    const int r = s.byteIndex[0], g = s.byteIndex[1], b = s.byteIndex[2];
    if (!Grey && r == 2 && g == 1 && b == 0) {
        // The usual layout (blue, green, red in memory).
        if constexpr (Format == PixelFormat::Xrgb && Bytes == 4) {
            // The display's own words: a copy (the fourth byte is not shown).
            std::memcpy(out, p, 4 * static_cast<size_t>(count));
            return;
        } else if constexpr (Format == PixelFormat::Xrgb) {
            // The three source bytes B, G, R form the word 0x00RRGGBB directly.
            for (int i = 0; i < count; ++i, p += Bytes, out += 4) {
                const uint32_t word = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
                std::memcpy(out, &word, sizeof word);
            }
            return;
        } else if (pixel == 3) {
            // A plain swap the compiler unrolls.
            for (int i = 0; i < count; ++i, p += Bytes, out += 3) {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
            return;
        }
    }
    // Any other byte order, grey output, or Rgb output with another pixel size goes one pixel at a
    // time through Put.
    for (int i = 0; i < count; ++i, p += Bytes, out += pixel)
        Put<Grey, Format>(out, p[r], p[g], p[b]);
}

// 24 and 32 bits: through the whole bytes where the masks allow, else the masks.
template <bool Grey, PixelFormat Format, int Bytes>
void ConvertWide(const Source& s, const unsigned char* row, int col0, int count, unsigned char* out, int pixel)
{
    const unsigned char* p = row + Bytes * static_cast<size_t>(col0);
    if (s.byteChannels)
        ConvertBytes<Grey, Format, Bytes>(s, p, count, out, pixel);
    else
        ConvertMasked<Grey, Format, Bytes>(s, p, count, out, pixel);
}

template <bool Grey, PixelFormat Format>
void ConvertDeep(const Source& s, const unsigned char* row, int col0, int count, unsigned char* out, int pixel)
{
    // 15 and 16 bits always go through the masks; for 24 and 32 bits ConvertWide picks between
    // whole bytes and masks.
    switch (s.depth) {
    case 15:
    case 16:
        ConvertMasked<Grey, Format, 2>(s, row + 2 * static_cast<size_t>(col0), count, out, pixel);
        break;
    case 24:
        ConvertWide<Grey, Format, 3>(s, row, col0, count, out, pixel);
        break;
    case 32:
        ConvertWide<Grey, Format, 4>(s, row, col0, count, out, pixel);
        break;
    default:
        break;
    }
}

template <PixelFormat Format>
void ConvertRow(const Source& s, const unsigned char* row, int col0, int count, unsigned char* out, int pixel,
                bool greyChannels)
{
    switch (s.depth) {
    case 4:
        for (int c = col0; c < col0 + count; ++c, out += pixel) {
            // Two pixels share a byte, with the even column in the high nibble: column 5 reads the
            // low nibble of row[2]. The nibble indexes a three-byte table entry.
            const unsigned byte = row[c >> 1];
            PutEntry<Format>(out, s.table + 3 * ((c & 1) ? (byte & 15) : (byte >> 4)));
        }
        break;
    case 8:
        // One byte per pixel, used as the index of a three-byte R, G, B table entry.
        for (int c = col0; c < col0 + count; ++c, out += pixel)
            PutEntry<Format>(out, s.table + 3 * row[c]);
        break;
    default:
        if (greyChannels)
            ConvertDeep<true, Format>(s, row, col0, count, out, pixel);
        else
            ConvertDeep<false, Format>(s, row, col0, count, out, pixel);
        break;
    }
}

}  // namespace

void ConvertScreenRow(const Source& s, const unsigned char* row, int col0, int count, unsigned char* out,
                      PixelFormat format, int pixel, bool greyChannels)
{
    // Xrgb always writes four bytes per pixel, whatever pixel size the caller passed.
    if (format == PixelFormat::Xrgb)
        ConvertRow<PixelFormat::Xrgb>(s, row, col0, count, out, 4, greyChannels);
    else
        ConvertRow<PixelFormat::Rgb>(s, row, col0, count, out, pixel, greyChannels);
}

CRCImageRenderer::Source CRCImageRenderer::MakeSource(bool grey) const
{
    Source s;
    s.bits = m_pScreenBits.get();
    s.stride = static_cast<size_t>(m_nStride.load());
    s.width = m_nWidth;
    s.height = m_nHeight;
    s.depth = m_nDepth;
    s.grey = grey;
    s.table = grey ? m_greys.data() : m_colors.data();
    s.byteChannels = s.depth == 24 || s.depth == 32;
    for (int i = 0; i < 3; ++i) {
        const Channel& channel = m_channels[i];
        auto& shift = s.channels[i];
        shift.mask = channel.mask;
        shift.left = channel.left ? static_cast<uint32_t>(channel.shift) : 0;
        shift.right = channel.left ? 0 : static_cast<uint32_t>(channel.shift);
        // A whole byte k of the pixel: mask 0xFF << 8k shifted right by 8k.
        bool whole = false;
        for (int k = 0; k < 3 && !whole; ++k) {
            // Example: ShiftOfMask shifts the 32-bit default red mask 0xFF0000 right by 16, which
            // matches k = 2, so red is byte 2. The 16-bit default 0x7C00 matches no k, so
            // byteChannels ends false and the masks are used.
            if (channel.mask == (0xFFu << (8 * k)) && shift.left == 0 && shift.right == static_cast<uint32_t>(8 * k)) {
                s.byteIndex[i] = k;
                whole = true;
            }
        }
        // One channel that is not a whole byte sends the whole format down the masked path.
        s.byteChannels = s.byteChannels && whole;
    }
    return s;
}

bool CRCImageRenderer::CanConvert() const
{
    // Converting needs a running session, an open canvas, and the ready flag, which CreateBitmap
    // and SetZoom set only after a successful rebuild. It also needs both the screen image and the
    // display bitmap.
    return m_pCanvas && m_pCanvas->IsSessionRunning() && m_pCanvas->IsOpen() && m_bReady && m_pScreenBits &&
           m_pDisplay && m_pDisplayBits;
}

void CRCImageRenderer::RenderScreen(const Toolkit::Rect* r)
{
    const int height = m_nHeight;
    const Toolkit::Rect area = r ? *r : Toolkit::Rect{0, 0, m_nWidth, height};
    ForEachVisibleComponent([&](CImageComponent* component) { component->UpdateRect(&area); });
    if (m_nZoom == 100) {
        // At 100 percent the display rows run bottom first, so image rows become buffer rows
        // counted from the bottom. With height 600, image rows 10 to 20 become rows 580 to 590.
        const Toolkit::Rect buffer{area.left, height - area.bottom, area.right, height - area.top};
        Render100(&buffer);
        Repaint(area);
        return;
    }
    // The zoomed area is widened by two display pixels on each side to cover ZPos rounding at both
    // edges, and its rows are flipped the same way before RenderZoom.
    const int x0 = ZPos(area.left) - 2;
    const int x1 = ZPos(area.right) + 2;
    RenderZoom(x0, ZPos(height - area.bottom) - 2, x1, ZPos(height - area.top) + 2);
    Repaint(Toolkit::Rect{x0, ZPos(area.top) - 2, x1, ZPos(area.bottom) + 2});
}

void CRCImageRenderer::Repaint(const Toolkit::Rect& area)
{
    if (area.isEmpty())
        return;
    // Inside an active RepaintBatch the area is collected for later; otherwise the canvas is asked
    // to repaint it now.
    if (RepaintBatch* batch = RepaintBatch::Current())
        batch->Add(this, area);
    else
        Invalidate(&area);
}

void CRCImageRenderer::Render100(const Toolkit::Rect* r)
{
    RendererBitmapLock lock(*this);
    // A zoom change since the caller looked renders the whole picture itself.
    if (!CanConvert() || m_nZoom != 100)
        return;
    Toolkit::Rect area = r ? *r : Toolkit::Rect{0, 0, m_nWidth, m_nHeight};
    if (area.left > area.right)
        std::swap(area.left, area.right);
    if (area.top > area.bottom)
        std::swap(area.top, area.bottom);
    Render100ToBuffer(&area, area.left, area.top, m_pDisplay, m_pDisplayBits);
}

void CRCImageRenderer::Render100ToBuffer(const Toolkit::Rect* r, int x, int y, Toolkit::Bitmap* dst,
                                         unsigned char* bits)
{
    RendererBitmapLock lock(*this);
    if (!r || !dst || !bits || !m_pScreenBits)
        return;
    Toolkit::Rect area = *r;
    if (area.left > area.right)
        std::swap(area.left, area.right);
    if (area.top > area.bottom)
        std::swap(area.top, area.bottom);
    area.right = std::min(area.right, m_nWidth.load());
    area.bottom = std::min(area.bottom, m_nHeight.load());
    if (area.left < 0) {
        // Edges left of or above the image move the destination point by the same amount, so each
        // pixel still lands where it would have. Example: area left -5 with x 0 becomes left 0
        // with x 5.
        x -= area.left;
        area.left = 0;
    }
    if (area.top < 0) {
        y -= area.top;
        area.top = 0;
    }
    // Nothing outside the destination either.
    if (x < 0) {
        area.left -= x;
        x = 0;
    }
    if (y < 0) {
        area.top -= y;
        y = 0;
    }
    // The width left in the destination after x caps the area: a 100-pixel-wide destination at x 5
    // takes at most 95 columns.
    area.right = std::min(area.right, area.left + (dst->getWidth() - x));
    area.bottom = std::min(area.bottom, area.top + (dst->getHeight() - y));
    if (area.isEmpty())
        return;

    // The unfocused state greys the whole conversion: the grey table for 4 and 8 bits and GreyOf
    // for the deeper formats.
    const Source source = MakeSource(UnfocusedState() != 0);
    const size_t dstLine = static_cast<size_t>(dst->getBytesPerLine());
    const int dstPixel = dst->getBytesPerPixel();
    const int count = area.right - area.left;
    for (int row = area.top; row < area.bottom; ++row) {
        // Destination rows count from y, and columns start at byte x times the destination's pixel
        // size.
        const size_t offset = static_cast<size_t>(y + row - area.top) * dstLine + static_cast<size_t>(x) * dstPixel;
        unsigned char* out = bits + offset;
        ConvertScreenRow(source, source.Row(row), area.left, count, out, dst->getFormat(), dstPixel, source.grey);
    }
}
