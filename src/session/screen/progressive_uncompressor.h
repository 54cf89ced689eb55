// CRCProgressiveUncompressor: the payload of a delta on the progressive channel,
// decompressed while it arrives. Compressed bytes are pushed as frames bring them and
// decoded into an output of 8192 bytes that the caller empties: raw bytes are copied,
// zlib goes through one inflate stream per delta, and LZF through a streaming decoder of
// liblzf's token format that keeps the last decoded bytes (32 KiB that slide down by
// half when full) for its back-references. A token is decoded only once all its bytes
// are there, so at most one frame plus one cut token is ever held.
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class CRCProgressiveUncompressor {
public:
    static constexpr size_t kOutputCapacity = 8192;
    static constexpr size_t kHistoryCapacity = 32768;
    enum Type { kRaw = 0, kZlib = 1, kLzf = 2 };

    CRCProgressiveUncompressor();
    ~CRCProgressiveUncompressor();
    CRCProgressiveUncompressor(const CRCProgressiveUncompressor&) = delete;
    CRCProgressiveUncompressor& operator=(const CRCProgressiveUncompressor&) = delete;

    // A new delta of that compression: input, output and history emptied. False for a
    // compression other than raw, zlib and LZF, or when zlib cannot start a stream.
    bool Init(int type);
    // Appends compressed bytes. False when the input cannot grow (nothing appended).
    bool PushData(const unsigned char* src, size_t offset, size_t length);
    // Decodes what fits the output and returns the decoded bytes held, or -1 once the
    // payload cannot decode (damaged zlib data, an LZF back-reference before the start
    // of what was decoded, no delta started): nothing more is produced for this delta.
    int Readable();
    // Takes up to length decoded bytes from the front of the output; returns how many.
    size_t GetData(unsigned char* dst, size_t offset, size_t length);

    // The LZF history's length (bytes kept for back-references).
    size_t HistoryLength() const { return m_historyLength; }

private:
    // Decode the input into the free output; false on data that cannot decode.
    bool Uncompress();
    bool Unzip();
    bool Unlzf();
    // Room for n more history bytes: when n does not fit, the upper half moves down.
    void MakeRoomInUnlzfBack(size_t n);
    void EndZlib();

    int m_type = -1;
    bool m_failed = false;
    // Compressed bytes not yet decoded: [m_inputStart, m_inputEnd) of m_input.
    std::unique_ptr<unsigned char[]> m_input;
    size_t m_inputCapacity = 0;
    size_t m_inputStart = 0;
    size_t m_inputEnd = 0;
    std::array<unsigned char, kOutputCapacity> m_output{};
    size_t m_outputHeld = 0;
    std::unique_ptr<unsigned char[]> m_history;
    size_t m_historyLength = 0;
    z_stream m_zlib{};
    bool m_zlibActive = false;
    bool m_zlibEnded = false;
};
