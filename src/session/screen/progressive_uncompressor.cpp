/*
 * Decompresses a delta's payload while it arrives: Init picks the compression and empties the
 * buffers, PushData appends compressed bytes to a growable input, Readable decodes what the
 * 8192-byte output has room for, and GetData drains that output from its front. Decoding consumes
 * only whole tokens (or what inflate takes), leaving the rest at the front of the input for the
 * next push. A failure sticks until the next Init.
 */
#include "session/screen/progressive_uncompressor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// The smallest input buffer allocated, so small pushes do not each reallocate.
constexpr size_t kInitialInput = 8192;

}  // namespace

// The LZF history is allocated once and reused by every delta; Init only resets its length.
CRCProgressiveUncompressor::CRCProgressiveUncompressor() : m_history(new unsigned char[kHistoryCapacity]) {}

CRCProgressiveUncompressor::~CRCProgressiveUncompressor()
{
    EndZlib();
}

void CRCProgressiveUncompressor::EndZlib()
{
    // inflateEnd only on a stream inflateInit started; both flags are cleared so the next delta
    // starts afresh.
    if (m_zlibActive)
        inflateEnd(&m_zlib);
    m_zlibActive = false;
    m_zlibEnded = false;
}

bool CRCProgressiveUncompressor::Init(int type)
{
    m_inputStart = m_inputEnd = 0;
    m_outputHeld = 0;
    m_historyLength = 0;
    m_failed = false;
    m_type = type;
    EndZlib();
    if (type == kZlib) {
        m_zlib = z_stream{};
        if (inflateInit(&m_zlib) != Z_OK) {
            m_failed = true;
            return false;
        }
        m_zlibActive = true;
    }
    // An unknown type marks the delta failed, so Readable reports -1 until the next Init.
    if (type < kRaw || type > kLzf) {
        m_failed = true;
        return false;
    }
    return true;
}

bool CRCProgressiveUncompressor::PushData(const unsigned char* src, size_t offset, size_t length)
{
    if (length == 0)
        return true;
    // What is left is at most a cut token (the caller empties the output between
    // pushes): it moves to the front before the new bytes.
    const size_t held = m_inputEnd - m_inputStart;
    if (held + length > m_inputCapacity) {
        // Example: with 3 bytes held and 5000 pushed into an empty buffer, the capacity becomes
        // 8192. A failed allocation leaves the held bytes as they were.
        const size_t capacity = std::max(held + length, kInitialInput);
        std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[capacity]);
        if (!grown)
            return false;
        if (held)
            std::memcpy(grown.get(), m_input.get() + m_inputStart, held);
        m_input = std::move(grown);
        m_inputCapacity = capacity;
    } else if (m_inputStart > 0 && held) {
        std::memmove(m_input.get(), m_input.get() + m_inputStart, held);
    }
    m_inputStart = 0;
    m_inputEnd = held;
    std::memcpy(m_input.get() + m_inputEnd, src + offset, length);
    m_inputEnd += length;
    return true;
}

int CRCProgressiveUncompressor::Readable()
{
    if (!Uncompress())
        return -1;
    return static_cast<int>(m_outputHeld);
}

size_t CRCProgressiveUncompressor::GetData(unsigned char* dst, size_t offset, size_t length)
{
    const size_t n = std::min(length, m_outputHeld);
    // Example: with 8192 held and 3000 taken, the other 5192 move to the front.
    std::memcpy(dst + offset, m_output.data(), n);
    if (n < m_outputHeld)
        std::memmove(m_output.data(), m_output.data() + n, m_outputHeld - n);
    m_outputHeld -= n;
    return n;
}

bool CRCProgressiveUncompressor::Uncompress()
{
    if (m_failed)
        return false;
    bool ok = true;
    switch (m_type) {
    case kLzf:
        ok = Unlzf();
        break;
    case kZlib:
        ok = Unzip();
        break;
    case kRaw: {
        const size_t n = std::min(m_inputEnd - m_inputStart, kOutputCapacity - m_outputHeld);
        std::memcpy(m_output.data() + m_outputHeld, m_input.get() + m_inputStart, n);
        m_outputHeld += n;
        m_inputStart += n;
        break;
    }
    default:
        ok = false;
        break;
    }
    if (!ok)
        m_failed = true;
    // An emptied input restarts at offset 0, so the next push moves nothing.
    if (m_inputStart == m_inputEnd)
        m_inputStart = m_inputEnd = 0;
    return ok;
}

bool CRCProgressiveUncompressor::Unzip()
{
    const size_t held = m_inputEnd - m_inputStart;
    if (held == 0 || m_outputHeld == kOutputCapacity)
        return true;
    if (m_zlibEnded) {
        // Bytes behind the end of the stream decode to nothing.
        m_inputStart = m_inputEnd;
        return true;
    }
    m_zlib.next_in = m_input.get() + m_inputStart;
    // avail_in is a uInt; any input beyond UINT_MAX waits for a later pass.
    m_zlib.avail_in = static_cast<uInt>(std::min<size_t>(held, UINT_MAX));
    m_zlib.next_out = m_output.data() + m_outputHeld;
    m_zlib.avail_out = static_cast<uInt>(kOutputCapacity - m_outputHeld);
    const uInt availIn = m_zlib.avail_in;
    const uInt availOut = m_zlib.avail_out;
    const int result = inflate(&m_zlib, Z_NO_FLUSH);
    m_inputStart += availIn - m_zlib.avail_in;
    m_outputHeld += availOut - m_zlib.avail_out;
    if (result == Z_STREAM_END) {
        m_zlibEnded = true;
        m_inputStart = m_inputEnd;
        return true;
    }
    // Z_BUF_ERROR only means no progress was possible (output full or more input needed), so it is
    // not a failure.
    return result == Z_OK || result == Z_BUF_ERROR;
}

void CRCProgressiveUncompressor::MakeRoomInUnlzfBack(size_t n)
{
    constexpr size_t half = kHistoryCapacity / 2;
    // A distance is at most 8192, so the 16384 bytes kept still hold every byte a back-reference
    // can reach. Example: with a length of 32000 and n 1000, the upper half moves down and the
    // length becomes 15616.
    if (n >= kHistoryCapacity - m_historyLength && m_historyLength >= half) {
        std::memcpy(m_history.get(), m_history.get() + half, half);
        m_historyLength -= half;
    }
}

bool CRCProgressiveUncompressor::Unlzf()
{
    const unsigned char* in = m_input.get() + m_inputStart;
    const size_t available = m_inputEnd - m_inputStart;
    unsigned char* history = m_history.get();
    size_t at = 0;
    while (at < available) {
        const unsigned control = in[at];
        const size_t room = kOutputCapacity - m_outputHeld;
        if (control < 32) {
            // A literal run of control + 1 bytes.
            const size_t length = control + 1;
            // A token that is cut or does not fit the free output stops the pass; its bytes stay
            // in the input for the next call.
            if (available - at < 1 + length || room < length)
                break;
            MakeRoomInUnlzfBack(length);
            std::memcpy(history + m_historyLength, in + at + 1, length);
            at += 1 + length;
            std::memcpy(m_output.data() + m_outputHeld, history + m_historyLength, length);
            m_historyLength += length;
            m_outputHeld += length;
            continue;
        }
        // A back-reference: length (control >> 5) + 2, or an extra length byte + 9.
        size_t length = control >> 5;
        size_t tokenBytes = 2;
        if (length == 7) {
            tokenBytes = 3;
            if (available - at < tokenBytes)
                break;
            // 7 + 2 plus the length byte: 0 to 255 gives 9 to 264.
            length = static_cast<size_t>(in[at + 1]) + 9;
        } else {
            length += 2;
        }
        if (available - at < tokenBytes || room < length)
            break;
        const size_t distance = (static_cast<size_t>(control & 31) << 8) + in[at + tokenBytes - 1] + 1;
        MakeRoomInUnlzfBack(length);
        // This check comes after the slide, against what the history still holds.
        if (distance > m_historyLength)
            return false;
        unsigned char* to = history + m_historyLength;
        const unsigned char* from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            // An overlapping copy byte by byte repeats the pattern: distance 1 and length 5 write
            // the last byte five times.
            for (size_t i = 0; i < length; ++i)
                to[i] = from[i];
        }
        std::memcpy(m_output.data() + m_outputHeld, to, length);
        m_historyLength += length;
        m_outputHeld += length;
        at += tokenBytes;
    }
    // Only the bytes of whole tokens are consumed.
    m_inputStart += at;
    return true;
}
