// The screen renderer's scaled conversion: bilinear above 100 percent, area average below,
// in fixed point. Both work on Xrgb words (the display's pixels) with the four bytes of a
// pixel as four 16-bit lanes in 8.8 fixed point, two pixels to an SSE2 register:
// - bilinear: each source row is interpolated along the row once (kept in a ring of two
//   while the display rows walk on), and each display row interpolates two of them;
// - area average: each display row first sums its source rows, weighted, over the
//   columns it needs, then each display pixel sums its source columns of that.
// Weights are 16-bit fractions that add up to 0xFFFF, so every sum stays in 8.8 and
// comes within a small fraction of a step of the exact average before it is rounded.
// A 32-bit image in the usual byte order is read in place; others are first decoded
// into words, a row at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "session/render/rc_image_source.h"
#include "toolkit/bitmap.h"

namespace {

using Source = CRCImageRenderer::Source;

// Source rows or columns one display pixel covers at most: at 20 percent 100 / 20 = 5,
// 6 with the partial ones at its edges.
constexpr int kMaxSpan = 12;

// The source rows or columns that one display row or column covers when reducing, with
// the coverage of each (16.16) divided by 256; pixels whose weight comes to 0 are left out.
struct Span {
    int first = 0;
    int count = 0;
    uint32_t weights[kMaxSpan] = {};
    uint32_t total = 0;
};

// The span of the image area [begin, end) (16.16) of an axis of `size` pixels.
Span SpanOf(uint32_t begin, uint32_t end, int size)
{
    Span span;
    const int first = static_cast<int>(std::min<uint32_t>(begin >> 16, static_cast<uint32_t>(size - 1)));
    const int last = static_cast<int>(std::min<uint32_t>(end >> 16, static_cast<uint32_t>(size - 1)));
    int64_t remaining = end - begin;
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

// A span's weights as 16-bit fractions adding up to exactly 0xFFFF (none: all 0).
void Fractions(const Span& span, uint16_t* out)
{
    uint64_t before = 0;
    uint32_t given = 0;
    for (int j = 0; j < span.count; ++j) {
        before += span.weights[j];
        const uint32_t upTo = span.total ? static_cast<uint32_t>((before * 0xFFFF + span.total / 2) / span.total) : 0;
        out[j] = static_cast<uint16_t>(upTo - given);
        given = upTo;
    }
}

// (v x w) >> 16 of a value in 8.8 and a 16-bit weight.
inline uint16_t Weigh(uint16_t v, uint16_t w)
{
    return static_cast<uint16_t>((uint32_t{v} * w) >> 16);
}

// The bytes of `count` rows of Xrgb words as 8.8 lanes, weighted w[k] and summed.
void SumWeightedRows(const uint32_t* const* rows, const uint16_t* w, int count, size_t pixels, uint16_t* acc)
{
    const size_t n = 4 * pixels;
    size_t j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i weights[kMaxSpan];
    for (int k = 0; k < count; ++k)
        weights[k] = _mm_set1_epi16(static_cast<short>(w[k]));
    for (; j + 16 <= n; j += 16) {
        __m128i lo = zero, hi = zero;
        for (int k = 0; k < count; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                reinterpret_cast<const uint8_t*>(rows[k]) + j));
            lo = _mm_add_epi16(lo, _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, v), weights[k]));
            hi = _mm_add_epi16(hi, _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, v), weights[k]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + j), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + j + 8), hi);
    }
#endif
    for (; j < n; ++j) {
        uint32_t sum = 0;
        for (int k = 0; k < count; ++k)
            sum += Weigh(static_cast<uint16_t>(reinterpret_cast<const uint8_t*>(rows[k])[j] << 8), w[k]);
        acc[j] = static_cast<uint16_t>(sum);
    }
}

// The bytes of `pixels` Xrgb words as 8.8 lanes.
void WidenWords(const uint32_t* pixels, size_t count, uint16_t* out)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    const size_t n = 4 * count;
    size_t j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; j + 16 <= n; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi8(zero, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), _mm_unpackhi_epi8(zero, v));
    }
#endif
    for (; j < n; ++j)
        out[j] = static_cast<uint16_t>(bytes[j] << 8);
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
    // The enlarged picture is far larger than the caches: it is written around them,
    // from the first 16-byte boundary on.
    for (; j < n && (reinterpret_cast<uintptr_t>(out + j) & 15) != 0; ++j)
        out[j] = static_cast<uint8_t>((Weigh(a[j], wa) + Weigh(b[j], wb) + 0x80u) >> 8);
    for (; j + 16 <= n; j += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(row(j), row(j + 8)));
#endif
    for (; j < n; ++j)
        out[j] = static_cast<uint8_t>((Weigh(a[j], wa) + Weigh(b[j], wb) + 0x80u) >> 8);
}

// Display columns' taps: per pixel `taps` source indexes (relative to the decoded
// columns) and, per pair of pixels, taps vectors of eight weight lanes (four of each
// pixel) and the taps the pair uses (the pixels' own counts, the larger).
struct Taps {
    int taps = 0;
    std::vector<uint32_t> index;
    std::vector<uint16_t> lanes;
    std::vector<uint8_t> used;

    // Room for `columns` pixels of `count` taps each, none used yet (the vectors keep
    // their memory from one conversion to the next).
    void Reset(int columns, int count)
    {
        taps = count;
        index.resize(static_cast<size_t>(columns) * count);
        lanes.resize(static_cast<size_t>(columns + 1) * count * 4);
        used.assign(static_cast<size_t>(columns + 1) / 2, 0);
    }
    void Set(int column, int tap, uint32_t at, uint16_t weight)
    {
        index[static_cast<size_t>(column) * taps + tap] = at;
        uint16_t* w = lanes.data() + static_cast<size_t>(column & ~1) * taps * 4 + 8 * static_cast<size_t>(tap) +
                      4 * (column & 1);
        std::fill(w, w + 4, weight);
        if (weight)
            used[static_cast<size_t>(column) / 2] = static_cast<uint8_t>(std::max(tap + 1, int{used[column / 2]}));
    }
};

// For each display pixel i, the sum over its taps of the 8.8 pixels of `values` that
// they index, weighted: rounded to bytes in `out` (four a pixel), or with Fixed kept in
// 8.8 (four lanes a pixel).
template <bool Fixed, class Out>
void GatherWeighted(const uint16_t* values, const Taps& t, int columns, Out* out)
{
    const uint32_t* index = t.index.data();
    const uint16_t* lanes = t.lanes.data();
    const int taps = t.taps;
    int i = 0;
#ifdef __SSE2__
    const __m128i half = _mm_set1_epi16(0x80);
    for (; i + 2 <= columns; i += 2) {
        const uint32_t* at = index + static_cast<size_t>(i) * taps;
        const uint16_t* w = lanes + static_cast<size_t>(i) * taps * 4;
        const int used = t.used[static_cast<size_t>(i) / 2];
        __m128i sum = _mm_setzero_si128();
        for (int j = 0; j < used; ++j) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 4 * static_cast<size_t>(at[j])));
            const __m128i b =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + 4 * static_cast<size_t>(at[taps + j])));
            const __m128i weight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * static_cast<size_t>(j)));
            sum = _mm_add_epi16(sum, _mm_mulhi_epu16(_mm_unpacklo_epi64(a, b), weight));
        }
        if constexpr (Fixed) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<size_t>(i)), sum);
        } else {
            const __m128i bytes = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * static_cast<size_t>(i)),
                             _mm_packus_epi16(bytes, bytes));
        }
    }
#endif
    for (; i < columns; ++i) {
        const uint32_t* at = index + static_cast<size_t>(i) * taps;
        // The pixel's own four lanes of its pair's weight vectors.
        const uint16_t* w = lanes + static_cast<size_t>(i & ~1) * taps * 4 + 4 * (i & 1);
        for (int c = 0; c < 4; ++c) {
            uint32_t sum = 0;
            for (int j = 0; j < taps; ++j)
                sum += Weigh(values[4 * static_cast<size_t>(at[j]) + c], w[8 * j]);
            if constexpr (Fixed)
                out[4 * static_cast<size_t>(i) + c] = static_cast<uint16_t>(sum);
            else
                out[4 * static_cast<size_t>(i) + c] = static_cast<uint8_t>(std::min<uint32_t>((sum + 0x80) >> 8, 255));
        }
    }
}

// Storage for decoded rows: a ring of rows of words.
struct WordRing {
    std::vector<int> rows;
    std::vector<uint32_t> words;
};

// The source rows as Xrgb words from column `first` on: read in place where the image
// holds them so, else decoded (in colour for 15 to 32 bits; the grey table for 4 and 8)
// into the ring.
class WordRows {
public:
    WordRows(const Source& source, int first, int count, WordRing& ring)
        : m_source(source), m_first(first), m_count(count),
          m_inPlace(source.depth == 32 && source.byteChannels && source.byteIndex[0] == 2 &&
                    source.byteIndex[1] == 1 && source.byteIndex[2] == 0),
          m_ring(ring)
    {
        if (!m_inPlace) {
            m_ring.rows.assign(kMaxSpan + 1, -1);
            m_ring.words.resize(static_cast<size_t>(kMaxSpan + 1) * static_cast<size_t>(count));
        }
    }

    const uint32_t* Get(int row)
    {
        if (m_inPlace)
            return reinterpret_cast<const uint32_t*>(m_source.Row(row)) + m_first;
        const size_t slot = static_cast<size_t>(row) % m_ring.rows.size();
        uint32_t* words = m_ring.words.data() + slot * static_cast<size_t>(m_count);
        if (m_ring.rows[slot] != row) {
            ConvertScreenRow(m_source, m_source.Row(row), m_first, m_count, reinterpret_cast<unsigned char*>(words),
                             Toolkit::PixelFormat::Xrgb, 4, false);
            m_ring.rows[slot] = row;
        }
        return words;
    }

private:
    const Source& m_source;
    int m_first;
    int m_count;
    bool m_inPlace;
    WordRing& m_ring;
};

// Makes a display row of Xrgb words grey: 15 to 32 bits are converted in colour and
// made grey from the channels (`grey` of red, green, blue).
template <class Grey>
void GreyWords(unsigned char* row, int columns, Grey grey)
{
    for (int i = 0; i < columns; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, row + 4 * static_cast<size_t>(i), sizeof word);
        const uint32_t v = grey((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
        word = v << 16 | v << 8 | v;
        std::memcpy(row + 4 * static_cast<size_t>(i), &word, sizeof word);
    }
}

}  // namespace

// What the conversions work in, kept from one to the next (under the bitmap lock), so a
// stream of small updates allocates nothing.
struct CRCImageRenderer::ZoomScratch {
    Taps taps;
    WordRing ring;
    std::vector<uint16_t> lanes;
    std::vector<uint16_t> along;
    std::vector<Span> spans;
};

void CRCImageRenderer::ZoomScratchDeleter::operator()(ZoomScratch* scratch) const
{
    delete scratch;
}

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
    if (!m_pZoomScratch)
        m_pZoomScratch.reset(new ZoomScratch);
    if (m_nZoom > 100)
        RenderBilinear(source, x0, y0, x1, y1);
    else
        RenderAreaAverage(source, x0, y0, x1, y1);
#ifdef __SSE2__
    // The streamed stores are seen by the painting thread once the lock is left.
    _mm_sfence();
#endif
}

// Display pixel (x, y) (rows from the top here) shows image pixel (ImagePos(x) >> 16,
// ImagePos(y) >> 16) blended toward its right and lower neighbours by the fractions f:
// weights (0xFFFF - f) and f along each axis. Along a row the weighted pair is kept in
// 8.8 fixed point; down the columns the weighted pair of those, rounded to a byte,
// gives the channel: within one step of the exact interpolation.
void CRCImageRenderer::RenderBilinear(const Source& source, int x0, int y0, int x1, int y1)
{
    const uint32_t lastColumn = static_cast<uint32_t>(source.width - 1);
    const uint32_t lastRow = static_cast<uint32_t>(source.height - 1);
    const int columns = x1 - x0;
    const size_t values = 4 * static_cast<size_t>(columns);
    const uint32_t firstColumn = std::min(static_cast<uint32_t>(ImagePos(x0) >> 16), lastColumn);
    ZoomScratch& scratch = *m_pZoomScratch;
    Taps& taps = scratch.taps;
    taps.Reset(columns, 2);
    uint32_t lastUsed = firstColumn;
    for (int i = 0; i < columns; ++i) {
        const uint32_t sx = static_cast<uint32_t>(ImagePos(x0 + i));
        const uint32_t c0 = std::min(sx >> 16, lastColumn);
        const uint32_t c1 = std::min((sx >> 16) + 1, lastColumn);
        const uint16_t fraction = static_cast<uint16_t>(sx & 0xFFFF);
        taps.Set(i, 0, c0 - firstColumn, static_cast<uint16_t>(0xFFFF - fraction));
        taps.Set(i, 1, c1 - firstColumn, fraction);
        lastUsed = std::max(lastUsed, c1);
    }
    const int decodedColumns = static_cast<int>(lastUsed - firstColumn + 1);
    WordRows words(source, static_cast<int>(firstColumn), decodedColumns, scratch.ring);
    // The source row in 8.8 lanes, and the two rows interpolated along the row.
    std::vector<uint16_t>& lanes = scratch.lanes;
    lanes.resize(4 * static_cast<size_t>(decodedColumns));
    std::vector<uint16_t>& ring = scratch.along;
    ring.resize(2 * values);
    int ringRows[2] = {-1, -1};
    // The row interpolated along, computed into the slot that does not hold `keep`.
    const auto along = [&](int row, int keep) -> const uint16_t* {
        int slot = ringRows[0] == row ? 0 : ringRows[1] == row ? 1 : ringRows[0] == keep ? 1 : 0;
        if (ringRows[slot] != row) {
            WidenWords(words.Get(row), static_cast<size_t>(decodedColumns), lanes.data());
            // The pair of each display pixel, weighted and summed, in 8.8.
            GatherWeighted<true>(lanes.data(), taps, columns, ring.data() + slot * values);
            ringRows[slot] = row;
        }
        return ring.data() + slot * values;
    };

    const size_t line = static_cast<size_t>(m_pDisplay->getBytesPerLine());
    const bool greyOfChannels = source.grey && source.depth >= 15;
    const int zoomedHeight = m_nZoomedHeight;
    for (int y = y0; y < y1; ++y) {
        // Buffer rows count from the bottom, in the picture and in the image.
        const uint32_t sy = static_cast<uint32_t>(ImagePos(zoomedHeight - 1 - y));
        const int r0 = static_cast<int>(lastRow - std::min(sy >> 16, lastRow));
        const int r1 = static_cast<int>(lastRow - std::min((sy >> 16) + 1, lastRow));
        const uint32_t fy = sy & 0xFFFF, gy = 0xFFFF - fy;
        const uint16_t* top = along(r0, -1);
        const uint16_t* bottom = along(r1, r0);
        unsigned char* out = m_pDisplayBits + static_cast<size_t>(y) * line + 4 * static_cast<size_t>(x0);
        InterpolateRows(top, static_cast<uint16_t>(gy), bottom, static_cast<uint16_t>(fy), values, out);
        if (greyOfChannels)
            GreyWords(out, columns, [](unsigned r, unsigned g, unsigned b) { return GreyOf(r, g, b); });
    }
}

// Each covered source pixel weighs (column coverage / 256) x (row coverage / 256), as
// fractions of the display pixel's total: a display row sums its source rows, then
// each display pixel its source columns of that sum; black where nothing is covered.
void CRCImageRenderer::RenderAreaAverage(const Source& source, int x0, int y0, int x1, int y1)
{
    const int columns = x1 - x0;
    ZoomScratch& scratch = *m_pZoomScratch;
    std::vector<Span>& spans = scratch.spans;
    spans.resize(static_cast<size_t>(columns));
    int most = 1;
    for (int i = 0; i < columns; ++i) {
        spans[static_cast<size_t>(i)] = SpanOf(static_cast<uint32_t>(ImagePos(x0 + i)),
                                               static_cast<uint32_t>(ImagePos(x0 + i + 1)), source.width);
        most = std::max(most, spans[static_cast<size_t>(i)].count);
    }
    int firstColumn = spans.front().first, lastUsed = firstColumn;
    for (const Span& span : spans) {
        firstColumn = std::min(firstColumn, span.first);
        lastUsed = std::max(lastUsed, span.first + std::max(span.count, 1) - 1);
    }
    const int decodedColumns = lastUsed - firstColumn + 1;
    // Every pixel gets `most` taps; the ones it lacks weigh 0 at its first column.
    Taps& taps = scratch.taps;
    taps.Reset(columns, most);
    for (int i = 0; i < columns; ++i) {
        const Span& span = spans[static_cast<size_t>(i)];
        uint16_t fractions[kMaxSpan] = {};
        Fractions(span, fractions);
        for (int j = 0; j < most; ++j)
            taps.Set(i, j, static_cast<uint32_t>(span.first - firstColumn + (j < span.count ? j : 0)),
                     j < span.count ? fractions[j] : 0);
    }
    WordRows words(source, firstColumn, decodedColumns, scratch.ring);
    std::vector<uint16_t>& rows = scratch.lanes;
    rows.resize(4 * static_cast<size_t>(decodedColumns));

    const size_t line = static_cast<size_t>(m_pDisplay->getBytesPerLine());
    const bool greyOfChannels = source.grey && source.depth >= 15;
    const int zoomedHeight = m_nZoomedHeight;
    for (int y = y0; y < y1; ++y) {
        // The span counts image rows from the top; the buffers count from the bottom.
        const int top = zoomedHeight - 1 - y;
        const Span rowSpan = SpanOf(static_cast<uint32_t>(ImagePos(top)), static_cast<uint32_t>(ImagePos(top + 1)),
                                    source.height);
        uint16_t fractions[kMaxSpan] = {};
        Fractions(rowSpan, fractions);
        unsigned char* out = m_pDisplayBits + static_cast<size_t>(y) * line + 4 * static_cast<size_t>(x0);
        if (rowSpan.count == 0) {
            std::memset(out, 0, 4 * static_cast<size_t>(columns));
            continue;
        }
        const uint32_t* sources[kMaxSpan];
        for (int k = 0; k < rowSpan.count; ++k)
            sources[k] = words.Get(source.height - 1 - (rowSpan.first + k));
        SumWeightedRows(sources, fractions, rowSpan.count, static_cast<size_t>(decodedColumns), rows.data());
        GatherWeighted<false>(rows.data(), taps, columns, out);
        if (greyOfChannels)
            GreyWords(out, columns, [](unsigned r, unsigned g, unsigned b) { return (r >> 2) + (g >> 1) + (b >> 2); });
    }
}
