#include "session/screen/screen_unzip.h"

#include <lzf.h>

#include <algorithm>
#include <climits>

StreamingInflater::~StreamingInflater()
{
    End();
}

bool StreamingInflater::Begin(unsigned char* out, size_t capacity)
{
    End();
    m_stream = z_stream{};
    m_produced = 0;
    m_consumed = 0;
    m_finished = false;
    if (inflateInit(&m_stream) != Z_OK)
        return false;
    m_active = true;
    m_stream.next_out = out;
    // zlib counts in unsigned int; the session's outputs stay far below that.
    m_stream.avail_out = static_cast<uInt>(std::min<size_t>(capacity, UINT_MAX));
    m_finished = capacity == 0;
    return true;
}

void StreamingInflater::Feed(const unsigned char* in, size_t length, bool last)
{
    if (!m_active)
        return;
    while (!m_finished && length > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
        m_stream.next_in = const_cast<Bytef*>(in);
        m_stream.avail_in = chunk;
        const int result = inflate(&m_stream, last && chunk == length ? Z_FINISH : Z_NO_FLUSH);
        const size_t used = chunk - m_stream.avail_in;
        m_consumed += used;
        m_produced = m_stream.total_out;
        in += used;
        length -= used;
        if (result == Z_STREAM_END || m_stream.avail_out == 0 || (result != Z_OK && result != Z_BUF_ERROR))
            m_finished = true;
        else if (used == 0)
            break;  // needs more input than this
    }
}

void StreamingInflater::End()
{
    if (m_active)
        inflateEnd(&m_stream);
    m_active = false;
}

size_t InflateAll(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength)
{
    StreamingInflater inflater;
    if (!inflater.Begin(out, outLength))
        return 0;
    inflater.Feed(in, inLength, true);
    return inflater.Produced();
}

size_t LzfDecompress(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength)
{
    if (inLength == 0 || inLength > UINT_MAX || outLength == 0)
        return 0;
    return lzf_decompress(in, static_cast<unsigned int>(inLength), out,
                          static_cast<unsigned int>(std::min<size_t>(outLength, UINT_MAX)));
}
