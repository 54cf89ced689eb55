// The screen renderer's scaled conversion: bilinear above 100 percent, area average below,
// in 16.16 fixed point over rows decoded once each.
#include <algorithm>
#include <vector>

#include "session/rc_image_source.h"
#include "toolkit/bitmap.h"

namespace {

using Source = CRCImageRenderer::Source;

// Decoded source rows (R, G, B a pixel) of one column range, kept in a small ring keyed
// by row, so each source row is decoded once per conversion while the display rows
// walk upwards.
class DecodedRows {
public:
    // Every slot starts as -1, so no row is held until it has been decoded; the data buffer holds
    // slots × columns × 3 bytes.
    DecodedRows(const Source& source, int firstColumn, int columns, int slots)
        : m_source(source), m_first(firstColumn), m_columns(columns), m_rows(static_cast<size_t>(slots), -1),
          m_data(static_cast<size_t>(slots) * static_cast<size_t>(columns) * 3)
    {
    }

    // The decoded row; `keep` names a row whose slot must survive (or -1).
    const uint8_t* Get(int row, int keep = -1)
    {
        const size_t slots = m_rows.size();
        // A row's home slot is its number modulo the slot count, so consecutive rows up to the
        // slot count never share a slot.
        size_t slot = static_cast<size_t>(row) % slots;
        if (m_rows[slot] != row) {
            // If the home slot holds the kept row, the next slot is used instead: with 2 slots,
            // row 6 while keeping row 4 (slot 0) goes to slot 1.
            if (keep >= 0 && m_rows[slot] == keep) {
                slot = (slot + 1) % slots;
                if (m_rows[slot] == row)
                    return Slot(slot);
            }
            ConvertScreenRow(m_source, m_source.Row(row), m_first, m_columns, Slot(slot), 3, false);
            m_rows[slot] = row;
        }
        return Slot(slot);
    }

private:
    uint8_t* Slot(size_t slot) { return m_data.data() + slot * static_cast<size_t>(m_columns) * 3; }

    const Source& m_source;
    int m_first;
    int m_columns;
    // The source row held by each slot, or -1.
    std::vector<int> m_rows;
    std::vector<uint8_t> m_data;
};

// Source rows or columns one display pixel covers at most: 20 percent of a picture under
// 10 pixels wide gives a factor up to 9 (the zoomed size keeps one pixel).
constexpr int kMaxSpan = 12;

// The source rows or columns that one display row or column covers when reducing, with
// the coverage of each (16.16) divided by 256.
struct Span {
    int first = 0;
    int count = 0;
    uint32_t weights[kMaxSpan] = {};
};

// Display index d covers the source range [d·factor, d·factor + factor) in 16.16. The first weight
// is the part up to the next whole pixel, and each later weight is what remains, capped at one
// pixel. With factor 1.5 (0x18000) and d = 1: first 1, last 3, and the weights are 128, 256, 0.
Span SpanOf(uint32_t display, uint32_t factor, int size)
{
    Span span;
    const uint32_t begin = display * factor;
    // Both ends are clamped to the last row or column, so the span never indexes past the picture.
    const int last = static_cast<int>(std::min<uint32_t>((begin + factor) >> 16, static_cast<uint32_t>(size - 1)));
    span.first = static_cast<int>(std::min<uint32_t>(begin >> 16, static_cast<uint32_t>(size - 1)));
    int64_t remaining = factor;
    uint32_t coverage = 0x10000 - (begin & 0xFFFF);
    // The loop stops at kMaxSpan entries even if the range is longer.
    for (int i = span.first; i <= last && span.count < kMaxSpan; ++i) {
        if (i > span.first)
            coverage = static_cast<uint32_t>(std::clamp<int64_t>(remaining, 0, 0x10000));
        span.weights[span.count++] = coverage / 256;
        remaining -= coverage;
    }
    return span;
}

}  // namespace

// Swaps the corners into order and clips them to the zoomed size and the display; an empty or
// unconvertible area, or 100 percent zoom, draws nothing. Zooms above 100 are bilinear, below are
// area-averaged.
void CRCImageRenderer::RenderZoom(int x0, int y0, int x1, int y1)
{
    RendererBitmapLock lock(*this);
    if (!CanConvert() || m_nZoom == 100)
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    x1 = std::min({x1, m_nZoomedWidth.load(), m_pDisplay->getWidth()});
    y1 = std::min({y1, m_nZoomedHeight.load(), m_pDisplay->getHeight()});
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    if (x0 >= x1 || y0 >= y1)
        return;
    const Source source = MakeSource(UnfocusedState() != 0);
    // Only depths 4, 8 and 15 or more are converted.
    if (source.depth != 4 && source.depth != 8 && source.depth < 15)
        return;
    if (m_nZoom > 100)
        RenderBilinear(source, x0, y0, x1, y1);
    else
        RenderAreaAverage(source, x0, y0, x1, y1);
}

// `factor` maps a display coordinate to a source coordinate in 16.16: the integer part picks the
// pixel and the low 16 bits give the fraction. Column offsets are computed once; a two-slot ring
// holds the two source rows of each display row.
void CRCImageRenderer::RenderBilinear(const Source& source, int x0, int y0, int x1, int y1)
{
    const uint32_t factor = m_dwInverse;
    const uint32_t lastColumn = static_cast<uint32_t>(source.width - 1);
    const uint32_t lastRow = static_cast<uint32_t>(source.height - 1);
    // Per display column: the two source columns (as offsets into a decoded row) and fx.
    const int columns = x1 - x0;
    std::vector<uint32_t> left(static_cast<size_t>(columns)), right(left.size()), fraction(left.size());
    const int firstColumn = static_cast<int>(std::min((static_cast<uint32_t>(x0) * factor) >> 16, lastColumn));
    int lastUsed = firstColumn;
    for (int i = 0; i < columns; ++i) {
        const uint32_t sx = static_cast<uint32_t>(x0 + i) * factor;
        const uint32_t c0 = std::min(sx >> 16, lastColumn);
        const uint32_t c1 = std::min((sx >> 16) + 1, lastColumn);
        // Offsets are in bytes within a decoded row, which starts at firstColumn with 3 bytes a
        // pixel.
        left[static_cast<size_t>(i)] = 3 * (c0 - static_cast<uint32_t>(firstColumn));
        right[static_cast<size_t>(i)] = 3 * (c1 - static_cast<uint32_t>(firstColumn));
        fraction[static_cast<size_t>(i)] = sx & 0xFFFF;
        lastUsed = std::max(lastUsed, static_cast<int>(c1));
    }
    // The decoded width runs from the first to the highest right-hand column used.
    DecodedRows rows(source, firstColumn, lastUsed - firstColumn + 1, 2);
    const size_t line = static_cast<size_t>(m_pDisplay->getBytesPerLine());
    const bool greyChannels = source.grey && source.depth >= 15;

    for (int y = y0; y < y1; ++y) {
        const uint32_t sy = static_cast<uint32_t>(y) * factor;
        const int r0 = static_cast<int>(std::min(sy >> 16, lastRow));
        const int r1 = static_cast<int>(std::min((sy >> 16) + 1, lastRow));
        const uint32_t fy = sy & 0xFFFF;
        // With gx and gy counted from 0xFFFF, fx = fy = 0 gives w00 = 0xFFFE; a value of 255 then
        // gives (255·0xFFFE + 0x8000) >> 16 = 255.
        const uint32_t gy = 0xFFFF - fy;
        const uint8_t* top = rows.Get(r0);
        // Keeping r0 stops the bottom row from evicting the top one.
        const uint8_t* bottom = rows.Get(r1, r0);
        unsigned char* out = m_pDisplayBits + static_cast<size_t>(y) * line + 3 * static_cast<size_t>(x0);
        for (int i = 0; i < columns; ++i, out += 3) {
            const uint32_t fx = fraction[static_cast<size_t>(i)];
            const uint32_t gx = 0xFFFF - fx;
            const uint32_t w00 = (gx * gy) >> 16;
            const uint32_t w01 = (gy * fx) >> 16;
            const uint32_t w10 = (gx * fy) >> 16;
            const uint32_t w11 = (fx * fy) >> 16;
            const uint8_t* p00 = top + left[static_cast<size_t>(i)];
            const uint8_t* p01 = top + right[static_cast<size_t>(i)];
            const uint8_t* p10 = bottom + left[static_cast<size_t>(i)];
            const uint8_t* p11 = bottom + right[static_cast<size_t>(i)];
            uint8_t channel[3];
            // The weighted sum is rounded once: truncating each term would lose up to 4.
            for (int c = 0; c < 3; ++c)
                channel[c] = static_cast<uint8_t>(
                    (w00 * p00[c] + w01 * p01[c] + w10 * p10[c] + w11 * p11[c] + 0x8000) >> 16);
            if (greyChannels) {
                // Grey sources of 15 bits or more write one grey value into all three bytes.
                out[0] = out[1] = out[2] = GreyOf(channel[0], channel[1], channel[2]);
            } else {
                out[0] = channel[0];
                out[1] = channel[1];
                out[2] = channel[2];
            }
        }
    }
}

// Column spans are computed once. For each display row, the row span's source rows are decoded,
// and each pixel is the sum of the source pixels weighted by the product of their row and column
// weights.
void CRCImageRenderer::RenderAreaAverage(const Source& source, int x0, int y0, int x1, int y1)
{
    const uint32_t factor = m_dwInverse;
    const int columns = x1 - x0;
    std::vector<Span> spans(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        spans[static_cast<size_t>(i)] = SpanOf(static_cast<uint32_t>(x0 + i), factor, source.width);
    // Spans advance with the display index, so the first and last spans bound the decoded columns.
    const int firstColumn = spans.front().first;
    const int lastUsed = spans.back().first + spans.back().count - 1;
    DecodedRows rows(source, firstColumn, lastUsed - firstColumn + 1, kMaxSpan);
    const size_t line = static_cast<size_t>(m_pDisplay->getBytesPerLine());
    const bool greyChannels = source.grey && source.depth >= 15;

    for (int y = y0; y < y1; ++y) {
        const Span rowSpan = SpanOf(static_cast<uint32_t>(y), factor, source.height);
        const uint8_t* decoded[kMaxSpan];
        for (int k = 0; k < rowSpan.count; ++k)
            decoded[k] = rows.Get(rowSpan.first + k);
        unsigned char* out = m_pDisplayBits + static_cast<size_t>(y) * line + 3 * static_cast<size_t>(x0);
        for (int i = 0; i < columns; ++i, out += 3) {
            const Span& columnSpan = spans[static_cast<size_t>(i)];
            const size_t offset = 3 * static_cast<size_t>(columnSpan.first - firstColumn);
            uint32_t sum[3] = {0, 0, 0};
            uint32_t total = 0;
            for (int k = 0; k < rowSpan.count; ++k) {
                const uint8_t* p = decoded[k] + offset;
                for (int j = 0; j < columnSpan.count; ++j, p += 3) {
                    // Each weight is at most 256, so w is at most 65536; 144 terms of 255·65536
                    // sum to about 2.4e9, which fits in 32 bits.
                    const uint32_t w = rowSpan.weights[k] * columnSpan.weights[j];
                    sum[0] += w * p[0];
                    sum[1] += w * p[1];
                    sum[2] += w * p[2];
                    total += w;
                }
            }
            // Rounded quotients; a pixel without weight is black.
            uint8_t channel[3] = {0, 0, 0};
            if (total)
                for (int c = 0; c < 3; ++c)
                    channel[c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
            if (greyChannels) {
                // Grey is R/4 + G/2 + B/4: (200, 100, 40) gives 50 + 50 + 10 = 110.
                out[0] = out[1] = out[2] = static_cast<uint8_t>((channel[0] >> 2) + (channel[1] >> 1) + (channel[2] >> 2));
            } else {
                out[0] = channel[0];
                out[1] = channel[1];
                out[2] = channel[2];
            }
        }
    }
}
