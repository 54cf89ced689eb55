// The decompressors of the screen packets: a zlib stream that is fed the bytes of a
// packet as they arrive (one stream for the whole packet, so each byte is inflated
// once however often the packet is looked at while it arrives), and liblzf's
// decompressor for whole blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

class StreamingInflater {
public:
    StreamingInflater() = default;
    ~StreamingInflater();
    StreamingInflater(const StreamingInflater&) = delete;
    StreamingInflater& operator=(const StreamingInflater&) = delete;

    // Starts a stream whose output goes to `out` (capacity bytes, not owned). False
    // when zlib cannot start one.
    bool Begin(unsigned char* out, size_t capacity);
    // Inflates the next `length` bytes of the stream into the output, as far as they
    // go: the output is full, the stream ends, or zlib refuses the data (then the
    // stream stops taking input; what it produced stays). `last`: no more input comes.
    void Feed(const unsigned char* in, size_t length, bool last);
    // Bytes produced so far.
    size_t Produced() const { return m_produced; }
    // Bytes handed to zlib so far.
    uint64_t Consumed() const { return m_consumed; }
    // The stream ended, failed or filled its output: more input changes nothing.
    bool Finished() const { return m_finished; }
    void End();

private:
    z_stream m_stream{};
    bool m_active = false;
    bool m_finished = false;
    size_t m_produced = 0;
    uint64_t m_consumed = 0;
};

// Inflates all of `in` into `out` and returns the bytes produced; a truncated or damaged
// stream yields what its sound prefix decodes to.
size_t InflateAll(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength);
// lzf_decompress: the bytes produced, 0 on damaged data or when the output would not fit.
size_t LzfDecompress(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength);
