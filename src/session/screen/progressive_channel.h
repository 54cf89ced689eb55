// What the session keeps for the progressive channel between its frames: where the
// byte stream stands (a packet's start, its first 8 bytes, the rest of a delta header,
// a delta's payload, or another packet on its way to the dispatcher), the delta's
// header and progress, and its decompressor and decoder, reused for every delta.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "session/screen/progressive_uncompressor.h"
#include "session/screen/progressive_undelta.h"

struct ProgressiveChannelState {
    enum State { kStart = 0, kType = 1, kDeltaHeader = 2, kPayload = 4, kPacket = 5 };
    static constexpr size_t kHeaderBytes = 40;
    static constexpr size_t kChunkBytes = 8192;

    int state = kStart;
    std::array<unsigned char, kHeaderBytes> header{};
    size_t headerCount = 0;
    // The delta's payload as sent, the bytes that follow its header in the packet (its
    // total length less the header), and how many of them were read.
    uint64_t csize = 0;
    uint64_t payload = 0;
    uint64_t read = 0;
    // A packet of another type: its length.
    uint64_t packetLength = 0;
    std::array<unsigned char, kChunkBytes> chunk{};
    CRCProgressiveUncompressor uncompressor;
    CRCProgressiveUndelta undelta;
};
