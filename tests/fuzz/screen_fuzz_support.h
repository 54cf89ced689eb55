// What the screen fuzz targets share: packets framed from fuzz bytes, fed as RCTL frames
// to a session task whose screen renderer draws on a canvas that shows nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quiet_controller.h"
#include "base/kmc_exception.h"
#include "session/rc_task.h"
#include "session/vchannel.h"

namespace screen_fuzz {

// A packet of that type around the body, its length field true.
inline std::vector<unsigned char> Packet(uint32_t type, const uint8_t* body, size_t size)
{
    std::vector<unsigned char> out(8 + size);
    const uint32_t length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(type >> (8 * i));
        out[4 + i] = static_cast<unsigned char>(length >> (8 * i));
    }
    std::copy(body, body + size, out.begin() + 8);
    return out;
}

// The bytes on RCTL in frames of `frame` bytes (at least 1), each a copy of its own so
// that a read past it shows; the partial checks are let run between frames.
inline void Feed(CRCTask& task, const std::vector<unsigned char>& bytes, size_t frame)
{
    std::vector<unsigned char> piece;
    for (size_t at = 0; at < bytes.size() && task.IsSessionOk(); at += frame) {
        const size_t n = std::min(frame, bytes.size() - at);
        piece.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        task.ReceivedData(kVChannelTagRCTL, piece.data(), static_cast<DWORD>(n));
        ScreenTestAccess::AgePartialCheck(task);
    }
}

// Packets of the input, fed one after the other while the session is ok: a byte picks
// the type (types[byte % count]), two little-endian bytes the body length (cut to what
// is left), then the body.
template <size_t count>
inline void FeedTypedPackets(CRCTask& task, const uint8_t* data, size_t size, const uint32_t (&types)[count])
{
    size_t at = 0;
    while (at + 3 <= size && task.IsSessionOk()) {
        const uint32_t type = types[data[at] % count];
        const size_t wanted = static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8;
        at += 3;
        const size_t length = std::min(wanted, size - at);
        Feed(task, Packet(type, data + at, length), 5840);
        at += length;
    }
}

}  // namespace screen_fuzz
