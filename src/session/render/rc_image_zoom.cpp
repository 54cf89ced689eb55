// The screen renderer's scaled conversion: bilinear above 100 percent, area average below,
// in 16.16 fixed point. Both are separable: each source row is decoded and reduced along
// the row once per conversion (kept in a small ring while the display rows walk
// upwards), and each display row then combines two (bilinear) or a few (area) of them.
#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "session/render/rc_image_source.h"
#include "toolkit/bitmap.h"

namespace {

using Source = CRCImageRenderer::Source;

// Source rows or columns one display pixel covers at most: 20 percent of a picture under
// 10 pixels wide gives a factor up to 9 (the zoomed size keeps one pixel).
constexpr int kMaxSpan = 12;

// Source rows reduced along the row (T per channel, `values` a row), in a ring keyed by
// row; `reduce(row, out)` fills a slot.
template <class T, class Reduce>
class ReducedRows {
public:
    ReducedRows(size_t values, int slots, Reduce reduce)
        : m_values(values), m_rows(static_cast<size_t>(slots), -1), m_data(static_cast<size_t>(slots) * values),
          m_reduce(reduce)
    {
    }

    // The reduced row; `keep` names a row whose slot must survive (or -1).
    const T* Get(int row, int keep = -1)
    {
        const size_t slots = m_rows.size();
        size_t slot = static_cast<size_t>(row) % slots;
        if (m_rows[slot] == row)
            return Slot(slot);
        if (keep >= 0 && m_rows[slot] == keep) {
            slot = (slot + 1) % slots;
            if (m_rows[slot] == row)
                return Slot(slot);
        }
        m_reduce(row, Slot(slot));
        m_rows[slot] = row;
        return Slot(slot);
    }

private:
    T* Slot(size_t slot) { return m_data.data() + slot * m_values; }

    size_t m_values;
    std::vector<int> m_rows;
    std::vector<T> m_data;
    Reduce m_reduce;
};

template <class T, class Reduce>
ReducedRows<T, Reduce> MakeReducedRows(size_t values, int slots, Reduce reduce)
{
    return ReducedRows<T, Reduce>(values, slots, reduce);
}

// The source rows or columns that one display row or column covers when reducing, with
// the coverage of each (16.16) divided by 256; pixels whose weight comes to 0 are left out.
struct Span {
    int first = 0;
    int count = 0;
    uint32_t weights[kMaxSpan] = {};
    uint32_t total = 0;
};

Span SpanOf(uint32_t display, uint32_t factor, int size)
{
    Span span;
    const uint32_t begin = display * factor;
    const int first = static_cast<int>(std::min<uint32_t>(begin >> 16, static_cast<uint32_t>(size - 1)));
    const int last = static_cast<int>(std::min<uint32_t>((begin + factor) >> 16, static_cast<uint32_t>(size - 1)));
    int64_t remaining = factor;
    uint32_t coverage = 0x10000 - (begin & 0xFFFF);
    for (int i = first; i <= last; ++i) {
        if (i > first)
            coverage = static_cast<uint32_t>(std::clamp<int64_t>(remaining, 0, 0x10000));
        remaining -= coverage;
        const uint32_t weight = coverage / 256;
        if (weight == 0 && span.count == 0)
            continue;
        if (weight == 0 || span.count == kMaxSpan)
            break;
        if (span.count == 0)
            span.first = i;
        span.weights[span.count++] = weight;
        span.total += weight;
    }
    if (span.count == 0)
        span.first = first;
    return span;
}

// (a x wa) >> 16 + (b x wb) >> 16 of 16-bit values: two neighbours in 8.8 fixed point
// weighted by 16-bit weights that sum to 0xFFFF give a value in 8.8 again (at most
// 0xFF00). Eight lanes at a time where SSE2 is there.
inline uint16_t WeightedPair(uint16_t a, uint16_t wa, uint16_t b, uint16_t wb)
{
    return static_cast<uint16_t>(((uint32_t{a} * wa) >> 16) + ((uint32_t{b} * wb) >> 16));
}

void InterpolatePairs(const uint8_t* a, const uint16_t* wa, const uint8_t* b, const uint16_t* wb, size_t n,
                      uint16_t* out)
{
    size_t j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= n; j += 8) {
        // Bytes to 8.8: each byte in the high half of its lane.
        const __m128i va = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + j)));
        const __m128i vb = _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + j)));
        const __m128i weightA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wa + j));
        const __m128i weightB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wb + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_add_epi16(_mm_mulhi_epu16(va, weightA), _mm_mulhi_epu16(vb, weightB)));
    }
#endif
    for (; j < n; ++j)
        out[j] = WeightedPair(static_cast<uint16_t>(a[j] << 8), wa[j], static_cast<uint16_t>(b[j] << 8), wb[j]);
}

// Two rows of 8.8 values weighted wa and wb (summing to 0xFFFF), rounded to bytes.
void InterpolateRows(const uint16_t* a, uint16_t wa, const uint16_t* b, uint16_t wb, size_t n, uint8_t* out)
{
    size_t j = 0;
#ifdef __SSE2__
    const __m128i weightA = _mm_set1_epi16(static_cast<short>(wa));
    const __m128i weightB = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i half = _mm_set1_epi16(0x80);
    const auto row = [&](size_t k) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const __m128i v = _mm_add_epi16(_mm_mulhi_epu16(va, weightA), _mm_mulhi_epu16(vb, weightB));
        return _mm_srli_epi16(_mm_add_epi16(v, half), 8);
    };
    // The display bitmap is far larger than the caches and read only when painted: it is
    // written around them, from the first 16-byte boundary on.
    for (; j < n && (reinterpret_cast<uintptr_t>(out + j) & 15) != 0; ++j)
        out[j] = static_cast<uint8_t>((WeightedPair(a[j], wa, b[j], wb) + 0x80u) >> 8);
    for (; j + 16 <= n; j += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(row(j), row(j + 8)));
#endif
    for (; j < n; ++j)
        out[j] = static_cast<uint8_t>((WeightedPair(a[j], wa, b[j], wb) + 0x80u) >> 8);
}

// Writes `columns` display pixels from their channels; grey of the channels when asked.
template <class Grey>
void WriteDisplayRow(const uint8_t* channels, int columns, bool greyOfChannels, Grey grey, unsigned char* out)
{
    if (!greyOfChannels) {
        std::copy(channels, channels + 3 * static_cast<size_t>(columns), out);
        return;
    }
    for (int i = 0; i < columns; ++i, channels += 3, out += 3)
        out[0] = out[1] = out[2] = grey(channels[0], channels[1], channels[2]);
}

}  // namespace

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
    if (source.depth != 4 && source.depth != 8 && source.depth < 15)
        return;
    if (m_nZoom > 100)
        RenderBilinear(source, x0, y0, x1, y1);
    else
        RenderAreaAverage(source, x0, y0, x1, y1);
#ifdef __SSE2__
    // The streamed stores are seen by the painting thread once the lock is left.
    _mm_sfence();
#endif
}

// Weights: (0xFFFF - f) and f of the two neighbours along each axis. Along a row the
// weighted pair is kept in 8.8 fixed point; down the columns the weighted pair of those,
// rounded to a byte, gives the channel: within one step of the exact interpolation.
void CRCImageRenderer::RenderBilinear(const Source& source, int x0, int y0, int x1, int y1)
{
    const uint32_t factor = m_dwInverse;
    const uint32_t lastColumn = static_cast<uint32_t>(source.width - 1);
    const uint32_t lastRow = static_cast<uint32_t>(source.height - 1);
    const int columns = x1 - x0;
    const size_t values = 3 * static_cast<size_t>(columns);
    // Per display column: the two source columns (offsets into a decoded row) and fx.
    std::vector<uint32_t> left(static_cast<size_t>(columns)), right(left.size()), fraction(left.size());
    const uint32_t firstColumn = std::min((static_cast<uint32_t>(x0) * factor) >> 16, lastColumn);
    uint32_t lastUsed = firstColumn;
    for (size_t i = 0; i < left.size(); ++i) {
        const uint32_t sx = (static_cast<uint32_t>(x0) + static_cast<uint32_t>(i)) * factor;
        const uint32_t c0 = std::min(sx >> 16, lastColumn);
        const uint32_t c1 = std::min((sx >> 16) + 1, lastColumn);
        left[i] = 3 * (c0 - firstColumn);
        right[i] = 3 * (c1 - firstColumn);
        fraction[i] = sx & 0xFFFF;
        lastUsed = std::max(lastUsed, c1);
    }
    const int decodedColumns = static_cast<int>(lastUsed - firstColumn + 1);
    std::vector<uint8_t> decoded(3 * static_cast<size_t>(decodedColumns) + 1);
    // The two neighbours of every display value side by side, and their weights, so the
    // interpolation runs over plain arrays.
    std::vector<uint8_t> near(values + 1), far(values + 1);
    std::vector<uint16_t> nearWeight(values), farWeight(values);
    for (size_t i = 0; i < left.size(); ++i)
        for (size_t c = 0; c < 3; ++c) {
            nearWeight[3 * i + c] = static_cast<uint16_t>(0xFFFF - fraction[i]);
            farWeight[3 * i + c] = static_cast<uint16_t>(fraction[i]);
        }
    auto rows = MakeReducedRows<uint16_t>(values, 2, [&](int row, uint16_t* out) {
        ConvertScreenRow(source, source.Row(row), static_cast<int>(firstColumn), decodedColumns, decoded.data(), 3,
                         false);
        const uint8_t* __restrict d = decoded.data();
        uint8_t* __restrict a = near.data();
        uint8_t* __restrict b = far.data();
        const uint32_t* l = left.data();
        const uint32_t* r = right.data();
        // Four bytes a pixel (the fourth is overwritten by the next; both rows have one
        // byte to spare at the end).
        for (size_t i = 0, n = left.size(); i < n; ++i, a += 3, b += 3) {
            std::memcpy(a, d + l[i], 4);
            std::memcpy(b, d + r[i], 4);
        }
        InterpolatePairs(near.data(), nearWeight.data(), far.data(), farWeight.data(), values, out);
    });

    const size_t line = static_cast<size_t>(m_pDisplay->getBytesPerLine());
    const bool greyOfChannels = source.grey && source.depth >= 15;
    std::vector<uint8_t> channels(values);
    for (int y = y0; y < y1; ++y) {
        const uint32_t sy = static_cast<uint32_t>(y) * factor;
        const int r0 = static_cast<int>(std::min(sy >> 16, lastRow));
        const int r1 = static_cast<int>(std::min((sy >> 16) + 1, lastRow));
        const uint32_t fy = sy & 0xFFFF, gy = 0xFFFF - fy;
        const uint16_t* top = rows.Get(r0);
        const uint16_t* bottom = rows.Get(r1, r0);
        unsigned char* out = m_pDisplayBits + static_cast<size_t>(y) * line + 3 * static_cast<size_t>(x0);
        InterpolateRows(top, static_cast<uint16_t>(gy), bottom, static_cast<uint16_t>(fy), values,
                        greyOfChannels ? channels.data() : out);
        if (greyOfChannels)
            WriteDisplayRow(channels.data(), columns, true,
                            [](unsigned r, unsigned g, unsigned b) { return GreyOf(r, g, b); }, out);
    }
}

// Each covered source pixel weighs (column coverage / 256) x (row coverage / 256); the
// sums along a row are kept per source row, the sums down the columns per display row,
// and each channel is the rounded quotient by the sum of the weights (black without any).
void CRCImageRenderer::RenderAreaAverage(const Source& source, int x0, int y0, int x1, int y1)
{
    const uint32_t factor = m_dwInverse;
    const int columns = x1 - x0;
    const size_t values = 3 * static_cast<size_t>(columns);
    std::vector<Span> spans(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        spans[static_cast<size_t>(i)] = SpanOf(static_cast<uint32_t>(x0 + i), factor, source.width);
    int firstColumn = spans.front().first, lastUsed = firstColumn;
    for (const Span& span : spans) {
        firstColumn = std::min(firstColumn, span.first);
        lastUsed = std::max(lastUsed, span.first + std::max(span.count, 1) - 1);
    }
    const int decodedColumns = lastUsed - firstColumn + 1;
    std::vector<uint8_t> decoded(3 * static_cast<size_t>(decodedColumns));
    auto rows = MakeReducedRows<uint32_t>(values, kMaxSpan + 1, [&](int row, uint32_t* out) {
        ConvertScreenRow(source, source.Row(row), firstColumn, decodedColumns, decoded.data(), 3, false);
        for (const Span& span : spans) {
            const uint8_t* p = decoded.data() + 3 * static_cast<size_t>(span.first - firstColumn);
            uint32_t sum[3] = {0, 0, 0};
            for (int j = 0; j < span.count; ++j, p += 3)
                for (int c = 0; c < 3; ++c)
                    sum[c] += span.weights[j] * p[c];
            for (int c = 0; c < 3; ++c)
                *out++ = sum[c];
        }
    });

    const size_t line = static_cast<size_t>(m_pDisplay->getBytesPerLine());
    const bool greyOfChannels = source.grey && source.depth >= 15;
    std::vector<uint8_t> channels(values);
    std::vector<uint32_t> sums(values);
    std::vector<double> inverse(static_cast<size_t>(columns));
    for (int y = y0; y < y1; ++y) {
        const Span rowSpan = SpanOf(static_cast<uint32_t>(y), factor, source.height);
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = 0; k < rowSpan.count; ++k) {
            const uint32_t* reduced = rows.Get(rowSpan.first + k);
            const uint32_t weight = rowSpan.weights[k];
            for (size_t j = 0; j < values; ++j)
                sums[j] += weight * reduced[j];
        }
        for (size_t i = 0; i < spans.size(); ++i) {
            const uint32_t total = rowSpan.total * spans[i].total;
            inverse[i] = total ? 1.0 / total : 0.0;
            for (int c = 0; c < 3; ++c) {
                const size_t j = 3 * i + static_cast<size_t>(c);
                channels[j] = static_cast<uint8_t>((sums[j] + total / 2) * inverse[i]);
            }
        }
        WriteDisplayRow(
            channels.data(), columns, greyOfChannels,
            [](unsigned r, unsigned g, unsigned b) { return static_cast<uint8_t>((r >> 2) + (g >> 1) + (b >> 2)); },
            m_pDisplayBits + static_cast<size_t>(y) * line + 3 * static_cast<size_t>(x0));
    }
}
