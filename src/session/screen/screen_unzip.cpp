/*
 * Wraps zlib's inflate for output that is written in steps. Begin or Continue point it at caller
 * memory, BeginGrowing lets it own a realloc'd buffer up to a limit, and Feed pushes input until
 * output or input runs out. Produced and Consumed count from the last Begin, so a caller can
 * switch outputs with Continue and feed the unconsumed tail again. The zlib state survives End and
 * is reset by the next Begin. One-shot zlib and LZF helpers and linear output bounds sit beside
 * it.
 */
#include "session/screen/screen_unzip.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "session/screen/lzf_decoder.h"

namespace {

// A growing output starts at this size (or its limit) and doubles.
constexpr size_t kFirstGrowth = 64 * 1024;

}  // namespace

StreamingInflater::~StreamingInflater()
{
    End();
    if (m_zlibReady)
        inflateEnd(&m_stream);
}

bool StreamingInflater::Begin(unsigned char* out, size_t capacity)
{
    // Frees any owned output from an earlier stream before the counters reset.
    End();
    m_produced = 0;
    m_consumed = 0;
    m_finished = false;
    m_ended = false;
    m_failed = false;
    // A session inflates several streams a frame: zlib's state and window are set up
    // once and reset for each.
    if (m_zlibReady && inflateReset(&m_stream) != Z_OK) {
        inflateEnd(&m_stream);
        m_zlibReady = false;
    }
    if (!m_zlibReady) {
        m_stream = z_stream{};
        if (inflateInit(&m_stream) != Z_OK)
            return false;
        m_zlibReady = true;
    }
    // Set before Continue, so m_finished starts false whenever there is room.
    m_active = true;
    Continue(out, capacity);
    return true;
}

bool StreamingInflater::BeginGrowing(size_t limit)
{
    if (!Begin(nullptr, 0))
        return false;
    m_bOwned = true;
    m_limit = std::min<size_t>(limit, UINT_MAX);
    // Begin left the capacity at 0. A limit of 0 finishes at once; otherwise the first Feed grows
    // the buffer.
    m_finished = m_limit == 0;
    return true;
}

void StreamingInflater::Continue(unsigned char* out, size_t capacity)
{
    // Switching to caller memory frees an owned buffer, along with anything produced into it.
    if (m_bOwned)
        std::free(m_pOut);
    m_bOwned = false;
    m_pOut = out;
    // zlib counts in unsigned int; the session's outputs stay far below that.
    m_capacity = std::min<size_t>(capacity, UINT_MAX);
    m_limit = m_capacity;
    m_stream.next_out = out;
    m_stream.avail_out = static_cast<uInt>(m_capacity);
    m_finished = !m_active || m_ended || m_failed || m_capacity == 0;
}

bool StreamingInflater::Grow()
{
    if (!m_bOwned || m_capacity >= m_limit)
        return false;
    // With a 200 KiB limit the buffer goes 0, 64 KiB, 128 KiB, 200 KiB.
    const size_t capacity = std::min(m_limit, std::max(kFirstGrowth, 2 * m_capacity));
    auto* grown = static_cast<unsigned char*>(std::realloc(m_pOut, capacity));
    if (!grown)
        return false;
    m_pOut = grown;
    m_capacity = capacity;
    // realloc may move the block, so next_out is rebuilt from the produced count.
    m_stream.next_out = m_pOut + m_produced;
    m_stream.avail_out = static_cast<uInt>(m_capacity - m_produced);
    return true;
}

void StreamingInflater::Feed(const unsigned char* in, size_t length, bool last)
{
    if (!m_active)
        return;
    // A full output may hide output that zlib still holds: it is made room for even
    // when all the input is in.
    while (!m_finished && (length > 0 || m_stream.avail_out == 0)) {
        if (m_stream.avail_out == 0 && !Grow()) {
            m_finished = true;
            break;
        }
        const uInt chunk = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
        m_stream.next_in = const_cast<Bytef*>(in);
        m_stream.avail_in = chunk;
        // Z_FINISH is passed only for the final piece of the last input.
        const int result = inflate(&m_stream, last && chunk == length ? Z_FINISH : Z_NO_FLUSH);
        const size_t used = chunk - m_stream.avail_in;
        m_consumed += used;
        m_produced = m_stream.total_out;
        in += used;
        length -= used;
        // Z_BUF_ERROR means no progress and is not counted as a failure.
        if (result == Z_STREAM_END)
            m_ended = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            m_failed = true;
        // Room left but no input taken means zlib needs more input than this call gave.
        if (m_ended || m_failed || (m_stream.avail_out == 0 && m_capacity >= m_limit))
            m_finished = true;
        else if (used == 0 && m_stream.avail_out != 0)
            break;  // needs more input than this
    }
}

void StreamingInflater::End()
{
    m_active = false;
    if (m_bOwned)
        std::free(m_pOut);
    m_pOut = nullptr;
    m_bOwned = false;
    m_capacity = 0;
}

uint64_t MostInflated(uint64_t length)
{
    // For example, 10 input bytes give 10320.
    return 1032 * length;
}

uint64_t MostLzfDecompressed(uint64_t length)
{
    return 88 * length + 264;
}

size_t InflateAll(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength)
{
    StreamingInflater inflater;
    if (!inflater.Begin(out, outLength))
        return 0;
    inflater.Feed(in, inLength, true);
    // The count produced, whether or not the stream reached its end.
    return inflater.Produced();
}

size_t LzfDecompress(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength)
{
    // Input above UINT_MAX is refused outright, while the output is only capped.
    if (inLength > UINT_MAX)
        return 0;
    return LzfDecode(in, inLength, out, std::min<size_t>(outLength, UINT_MAX));
}
