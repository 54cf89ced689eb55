// CRCTask: screen deltas (packet 104). A delta that is still arriving is looked at every
// 200 ms at most: its payload is decoded as far as it has come (a zlib packet through
// one inflate stream fed each byte once) and its operations checked from the row where
// the last look stopped, so a malformed delta ends the session early. Its pixels are
// written in one pass once the whole packet is there.
#include <algorithm>
#include <new>
#include <optional>

#include "platform/time/monotonic_time.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/screen/screen_format.h"
#include "toolkit/log.h"
#include "toolkit/rect.h"

namespace {

// Layout of the fixed header before the payload: total length at 4, payload size at 8, decoded
// size at 12, rectangle at 16 to 28, slow-link flag at 32, compression at 36.
constexpr size_t kDeltaHeader = 40;

enum DeltaCompression { kDeltaRaw = 0, kDeltaZlib = 1, kDeltaLzf = 2 };

}  // namespace

int CRCTask::PacketHandlerSCREENDELTA(CChanRecvBuffer* buffer)
{
    const unsigned char* p = buffer->data();
    const uint64_t received = buffer->size();
    const uint64_t total = GetU32(p + 4);
    const bool complete = received >= total;
    const uint64_t now = MonotonicMilliseconds();
    if (!complete) {
        // A zero timestamp means no look has happened yet, so the first call on an incomplete
        // packet only starts the clock.
        if (m_delta.lastCheckMs == 0) {
            m_delta.lastCheckMs = now;
            return 1;
        }
        if (now - m_delta.lastCheckMs < kDeltaCheckIntervalMs)
            return 1;
    } else {
        // Cleared on completion, so the next delta's first partial call starts its own clock.
        m_delta.lastCheckMs = 0;
    }
    // Too little has arrived to read the header's sizes, or the packet has no payload; either way
    // it is accepted without drawing.
    if (total <= kDeltaHeader || received < kDeltaHeader)
        return 1;

    const uint64_t csize = GetU32(p + 8);
    if (csize + kDeltaHeader > total) {
        TK_LOG("delta of %llu bytes announces a payload of %llu\n", static_cast<unsigned long long>(total),
               static_cast<unsigned long long>(csize));
        m_delta.Forget();
        return 0;
    }
    kmrect rect{static_cast<int>(GetU32(p + 16)), static_cast<int>(GetU32(p + 20)), static_cast<int>(GetU32(p + 24)),
                static_cast<int>(GetU32(p + 28))};
    m_delta.source = buffer;
    // Counts the payload bytes present, never past the packet's end: a total of 1000 with 600
    // received gives 560.
    const uint64_t available = std::min(received, total) - kDeltaHeader;
    const int result = GetDeltaChunk(static_cast<int>(csize), static_cast<int>(GetU32(p + 12)),
                                     static_cast<int>(available), &rect, static_cast<int>(GetU32(p + 36)),
                                     static_cast<int>(GetU32(p + 32)), buffer->data() + kDeltaHeader);
    // A failed or complete packet ends this delta's decode state; the inflater's consumption is
    // recorded before Forget runs.
    if (!result || complete) {
        m_delta.lastInflateInput = m_delta.active ? m_delta.inflater.Consumed() : 0;
        m_delta.Forget();
        m_delta.KeepStreamWithin(m_screen.imageBytes);
        return result;
    }
    // Taken after the look, so the interval runs from the end of the decoding work.
    m_delta.lastCheckMs = MonotonicMilliseconds();
    return 1;
}

int CRCTask::GetDeltaChunk(int csize, int usize, int available, kmrect* rect, int compression, int slowLink,
                           unsigned char* payload)
{
    m_bSlowLink = slowLink;
    if (compression < kDeltaRaw || compression > kDeltaLzf) {
        TK_LOG("delta with compression %d\n", compression);
        return 0;
    }
    // An empty payload, or no screen image, is accepted and nothing is drawn.
    if (csize == 0 || !m_screen.bits)
        return 1;
    const int64_t x = rect->x;
    const int64_t y = rect->y;
    const int64_t width = rect->width;
    const int64_t height = rect->height;
    DeltaTarget target;
    if (!ScreenDeltaTarget(x, y, width, height, &target))
        return 0;
    // Only a V5 session decodes and applies the operations; otherwise the packet is accepted
    // undrawn.
    if (!IsV5())
        return 1;
    const uint64_t rowBytes = target.rowBytes;
    const uint64_t wanted = static_cast<uint32_t>(usize);
    // The decoded stream may be at most three times the rectangle's bytes plus slack: rowBytes 400
    // and height 10 allow 12000 bytes plus kDeltaStreamSlack.
    if (wanted > 3 * rowBytes * static_cast<uint64_t>(height) + kDeltaStreamSlack) {
        TK_LOG("delta stream of %llu bytes for a rectangle of %llu\n", static_cast<unsigned long long>(wanted),
               static_cast<unsigned long long>(rowBytes * static_cast<uint64_t>(height)));
        return 0;
    }

    // A change in buffer, sizes, rectangle or compression marks another packet, so
    // DecodeDeltaPayload starts a new decode.
    const DeltaPacketKey key{m_delta.source, static_cast<uint32_t>(csize), static_cast<uint32_t>(wanted), *rect,
                             compression};
    const size_t have = static_cast<size_t>(std::min<int64_t>(available, csize));
    size_t decoded = 0;
    unsigned char* stream = DecodeDeltaPayload(key, payload, have, &decoded);
    const bool complete = have >= static_cast<size_t>(csize);
    // A partial look with fewer than kDeltaCheckMinimum decoded bytes is put off to a later look;
    // a complete packet always runs.
    if (decoded < kDeltaCheckMinimum && !complete)
        return 1;

    // A partial look resumes where the last one stopped; the writing pass starts afresh.
    const bool write = complete && decoded == wanted;
    if (complete && decoded != wanted)
        TK_LOG("delta stream of %zu bytes where %llu were announced: checked, not drawn\n", decoded,
               static_cast<unsigned long long>(wanted));
    DeltaCursor fresh;
    // The complete pass starts from the first operation with a fresh cursor, while partial looks
    // resume from m_delta.checked.
    DeltaCursor& cursor = complete ? fresh : m_delta.checked;
    int rows = 0;
    if (stream) {
        // Pixels change under the bitmap lock, as in every decoder.
        std::optional<RendererBitmapLock> lock;
        // The lock is taken only for a writing pass.
        if (write && m_pRenderer)
            lock.emplace(*m_pRenderer);
        rows = RunDeltaOps(stream, decoded, target, write ? DeltaPass::Write : DeltaPass::Check, cursor);
    }
    if (rows == kDeltaMalformed) {
        TK_LOG("malformed delta stream in %lld,%lld %lldx%lld\n", static_cast<long long>(x), static_cast<long long>(y),
               static_cast<long long>(width), static_cast<long long>(height));
        return 0;
    }
    // Once any rows are reported, the whole rectangle is repainted in top-down coordinates.
    if (rows > 0 && m_pRenderer) {
        const Toolkit::Rect changed{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + width),
                                    static_cast<int>(y + height)};
        m_pRenderer->RenderScreen(&changed);
    }
    return 1;
}

unsigned char* CRCTask::DecodeDeltaPayload(const DeltaPacketKey& key, unsigned char* payload, size_t available,
                                           size_t* decoded)
{
    *decoded = 0;
    // A raw payload is used in place, capped at the announced decoded size.
    if (key.compression == kDeltaRaw) {
        *decoded = std::min<size_t>(available, key.usize);
        return payload;
    }
    const bool complete = available >= key.csize;
    // A cut LZF block does not decode at all: LZF deltas are looked at only whole.
    if (key.compression == kDeltaLzf && !complete)
        return nullptr;
    // A new packet, or the first look at one, discards the previous state and sets the decoder up
    // again.
    if (!m_delta.active || !(m_delta.key == key)) {
        m_delta.Forget();
        m_delta.key = key;
        m_delta.active = true;
        if (key.compression == kDeltaZlib && !complete) {
            // The output grows with what the stream really produces, up to the size the
            // packet announces.
            if (!m_delta.inflater.BeginGrowing(key.usize))
                return nullptr;
        } else {
            // No more than the payload's bytes can decode to.
            const uint64_t most =
                key.compression == kDeltaZlib ? MostInflated(key.csize) : MostLzfDecompressed(key.csize);
            m_delta.outCapacity = std::min<uint64_t>(key.usize, most);
            // At least one byte is requested, so an empty capacity still gets a buffer.
            if (!m_delta.EnsureStream(std::max<uint64_t>(m_delta.outCapacity, 1))) {
                TK_LOG("no memory for a delta stream of %llu bytes\n",
                       static_cast<unsigned long long>(m_delta.outCapacity));
                return nullptr;
            }
            if (key.compression == kDeltaZlib && !m_delta.inflater.Begin(m_delta.stream.get(), m_delta.outCapacity))
                return nullptr;
        }
    }
    // Only a whole LZF payload reaches this point, and it is decompressed in one call.
    if (key.compression == kDeltaLzf) {
        *decoded = LzfDecompress(payload, available, m_delta.stream.get(), m_delta.outCapacity);
        return m_delta.stream.get();
    }
    // fed counts the payload bytes already given to the inflater, so each byte goes in once: with
    // fed 300 and available 500, the 200 bytes from offset 300 are fed.
    if (available > m_delta.fed) {
        m_delta.inflater.Feed(payload + m_delta.fed, available - m_delta.fed, complete);
        m_delta.fed = available;
    }
    *decoded = m_delta.inflater.Produced();
    return m_delta.inflater.Output();
}

bool CRCTask::ScreenDeltaTarget(int64_t x, int64_t y, int64_t width, int64_t height, DeltaTarget* target)
{
    // The bounds are compared in 64 bits, so x + width cannot wrap.
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > m_screen.width || y + height > m_screen.height) {
        TK_LOG("delta rectangle %lld,%lld %lldx%lld outside the %dx%d image\n", static_cast<long long>(x),
               static_cast<long long>(y), static_cast<long long>(width), static_cast<long long>(height),
               m_screen.width, m_screen.height);
        return false;
    }
    target->image = m_screen.bits;
    target->imageBytes = m_screen.imageBytes;
    // The back buffer is used only when it holds at least a whole image.
    target->back = m_screen.back && m_screen.backBytes >= m_screen.imageBytes ? m_screen.back.get() : nullptr;
    // Image rows are stored bottom-up, so the rectangle starts at its lowest row: a screen height
    // of 768 with y 100 and height 50 puts it 618 strides in, plus the x offset in bytes.
    target->start = static_cast<int64_t>(RectXBytes(m_screen.depth, x)) +
                    static_cast<int64_t>(m_screen.stride) * (m_screen.height - y - height);
    target->stride = m_screen.stride;
    target->rowBytes = RectRowBytes(m_screen.depth, width);
    target->rows = static_cast<int>(height);
    return true;
}

int CRCTask::NewPartialDeltaUncompress(unsigned char* ops, int length, int start, int, int, int, int, kmrect rect,
                                       int write, int)
{
    DeltaTarget target;
    if (!ops || length < 0 || !ScreenDeltaTarget(rect.x, rect.y, rect.width, rect.height, &target))
        return kDeltaMalformed;
    // start shifts the first byte inside the rectangle. Each call runs with a fresh cursor and
    // returns the result of RunDeltaOps, or kDeltaMalformed for bad arguments.
    target.start += start;
    std::optional<RendererBitmapLock> lock;
    if (write && m_pRenderer)
        lock.emplace(*m_pRenderer);
    DeltaCursor cursor;
    return RunDeltaOps(ops, static_cast<size_t>(length), target, write ? DeltaPass::Write : DeltaPass::Check, cursor);
}
