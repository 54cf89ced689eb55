// What a session keeps for its screen image between packets: the decode buffer of the
// screen inits, the image's geometry and memory (the renderer owns the memory), the
// back buffer, the host's depth and mode lists, and the progress of a delta packet that
// is still arriving. All of it lives on the session thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "session/screen/delta_ops.h"
#include "session/screen/screen_unzip.h"

// The rectangle of a delta: x, y (rows from the top), width, height.
struct kmrect {
    int x;
    int y;
    int width;
    int height;
};

// Most that a delta's operation stream may decode to beyond three bytes a rectangle
// byte (the densest useful token, {3, 1, b}, writes one byte for three).
inline constexpr uint64_t kDeltaStreamSlack = 64 * 1024;
// Most a zlib screen init may decode to beyond the largest image: the 40-byte header and
// a full colour table with room for masks; an LZF init carries no pixels.
inline constexpr uint64_t kScreenInitHeaderRoom = 40 + 1036;
inline constexpr uint64_t kMaxLzfScreenInit = 8 * 1024;
// A partial delta is looked at no more often than this, and only once this much of its
// stream decodes.
inline constexpr uint64_t kDeltaCheckIntervalMs = 200;
inline constexpr size_t kDeltaCheckMinimum = 1024;

struct ScreenImageState {
    // The screen inits' decode buffer, reused while large enough.
    std::unique_ptr<unsigned char[]> buffer;
    size_t bufferCapacity = 0;
    // The current image (bits owned by the renderer; null before the first init).
    unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    int depth = 0;
    uint64_t stride = 0;
    uint64_t imageBytes = 0;
    // LZF form: the decoded header's length plus the image's.
    uint64_t screenBufferSize = 0;
    // Old or alternative pixels at the image's offsets (back-buffer setting on).
    std::unique_ptr<unsigned char[]> back;
    uint64_t backBytes = 0;
    // From SCREENINFO, for the toolbar.
    int currentDepth = 0;
    std::vector<unsigned char> depths;
    std::vector<std::pair<int, int>> modes;
};

// A copy of the host's screen modes (as widths and heights) and colour depths from its
// last screen information, with the current depth: what the toolbar shows. Empty before
// the first screen information.
struct HostScreenLists {
    std::vector<uint32_t> widths;
    std::vector<uint32_t> heights;
    std::vector<uint32_t> depths;
    int currentDepth = 0;
};

// Identifies one delta packet across the calls made while it arrives.
struct DeltaPacketKey {
    const void* buffer = nullptr;
    uint32_t csize = 0;
    uint32_t usize = 0;
    kmrect rect{};
    int compression = -1;
    bool operator==(const DeltaPacketKey& o) const
    {
        return buffer == o.buffer && csize == o.csize && usize == o.usize && rect.x == o.rect.x &&
               rect.y == o.rect.y && rect.width == o.rect.width && rect.height == o.rect.height &&
               compression == o.compression;
    }
};

struct DeltaProgress {
    // The receive buffer of the delta being handled now.
    const void* source = nullptr;
    DeltaPacketKey key;
    bool active = false;
    // Decoded stream: a whole packet's (LZF, or zlib there at its first look) in `stream`,
    // room for `outCapacity` bytes of it; a zlib packet looked at while it arrives in the
    // inflater's output, which grows with what it produced. The inflater keeps one stream
    // for the packet and is fed each payload byte once.
    uint64_t outCapacity = 0;
    StreamingInflater inflater;
    // Kept from one packet to the next while no larger than the screen image, so a
    // stream of the usual size takes no new memory (and no fresh pages) per packet.
    std::unique_ptr<unsigned char[]> stream;
    uint64_t streamCapacity = 0;
    size_t fed = 0;
    // Where the last partial check stopped (whole rows).
    DeltaCursor checked;
    // When the last partial check ran (monotonic ms; 0 none).
    uint64_t lastCheckMs = 0;
    // Payload bytes that went into zlib for the last completed packet.
    uint64_t lastInflateInput = 0;

    // Room for `bytes` of stream; false when memory ran out.
    bool EnsureStream(uint64_t bytes)
    {
        if (stream && streamCapacity >= bytes)
            return true;
        ReleaseStream();
        // Not zeroed: only what decodes is read.
        stream.reset(new (std::nothrow) unsigned char[bytes]);
        streamCapacity = stream ? bytes : 0;
        return stream != nullptr;
    }
    // Gives the stream buffer back when it holds more than `most` bytes.
    void KeepStreamWithin(uint64_t most)
    {
        if (streamCapacity > most)
            ReleaseStream();
    }
    void ReleaseStream()
    {
        stream.reset();
        streamCapacity = 0;
    }

    // Ends the packet's decoding; the stream buffer stays.
    void Forget()
    {
        inflater.End();
        outCapacity = 0;
        active = false;
        fed = 0;
        checked = DeltaCursor{};
        key = DeltaPacketKey{};
    }
};
