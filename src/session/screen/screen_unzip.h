// The decompressors of the screen packets: a zlib stream that is fed the bytes of a
// packet as they arrive (one stream for the whole packet, so each byte is inflated
// once however often the packet is looked at while it arrives), and the LZF decoder
// for whole blocks. What a packet announces bounds an output, what its
// bytes can decode to bounds the memory: a growing output takes only what zlib
// produced, and MostInflated and MostLzfDecompressed bound a fixed one.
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
    // Starts a stream whose output the inflater owns and grows as zlib produces it, up
    // to `limit` bytes. False when zlib cannot start one.
    bool BeginGrowing(size_t limit);
    // The output (Produced() bytes of it are written).
    unsigned char* Output() const { return m_pOut; }
    // The stream goes on into another output of `capacity` bytes (not owned; any
    // owned one is freed); Produced() counts on.
    void Continue(unsigned char* out, size_t capacity);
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
    // The stream reached its end marker; zlib refused it.
    bool Ended() const { return m_ended; }
    bool Failed() const { return m_failed; }
    // Ends the stream and frees a grown output (zlib's own state is kept for the next
    // Begin, and freed with the inflater).
    void End();

private:
    // Room for more output in growing mode; false when the limit is reached or memory
    // ran out.
    bool Grow();

    z_stream m_stream{};
    bool m_zlibReady = false;  // m_stream holds zlib's state (inflateInit succeeded)
    bool m_active = false;
    bool m_finished = false;
    bool m_ended = false;
    bool m_failed = false;
    size_t m_produced = 0;
    uint64_t m_consumed = 0;
    unsigned char* m_pOut = nullptr;
    size_t m_capacity = 0;
    size_t m_limit = 0;
    bool m_bOwned = false;  // growing mode: m_pOut is the inflater's, from malloc
};

// The most that `length` compressed bytes decode to: deflate reaches at most 1032 bytes
// a byte; LZF at most 88 (a 3-byte back reference copies up to 264 bytes).
uint64_t MostInflated(uint64_t length);
uint64_t MostLzfDecompressed(uint64_t length);

// Inflates all of `in` into `out` and returns the bytes produced; a truncated or damaged
// stream yields what its sound prefix decodes to.
size_t InflateAll(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength);
// LzfDecode: the bytes produced, 0 on damaged data or when the output would not fit.
size_t LzfDecompress(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength);
