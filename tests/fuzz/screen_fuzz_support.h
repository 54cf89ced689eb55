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
#include "session/task/rc_task.h"
#include "session/channels/vchannel.h"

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

// The bytes on a channel (RCTL unless told) in frames of `frame` bytes (at least 1),
// each a copy of its own so that a read past it shows; the partial checks are let run
// between frames.
inline void Feed(CRCTask& task, const std::vector<unsigned char>& bytes, size_t frame, DWORD tag = kVChannelTagRCTL)
{
    std::vector<unsigned char> piece;
    for (size_t at = 0; at < bytes.size() && task.IsSessionOk(); at += frame) {
        const size_t n = std::min(frame, bytes.size() - at);
        piece.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        task.ReceivedData(tag, piece.data(), static_cast<DWORD>(n));
        ScreenTestAccess::AgePartialCheck(task);
    }
}

// A version-4 SCREENINIT of that format with clear (LZF literal runs of the header;
// colour tables of 0x5A bytes, 5-5-5 masks for depth 15).
inline std::vector<unsigned char> LzfScreenInit(int width, int height, int depth)
{
    std::vector<unsigned char> header(40, 0);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<uint32_t>(width));
    put(8, static_cast<uint32_t>(height));
    header[12] = 1;
    header[14] = static_cast<unsigned char>(depth);
    const uint32_t entries = depth == 4 ? 16 : depth == 8 ? 256 : depth == 15 ? 3 : 0;
    put(16, depth == 15 ? 3 : 0);
    header.resize(40 + 4 * entries, 0x5A);
    if (depth == 15) {
        put(40, 0x7C00);
        put(44, 0x03E0);
        put(48, 0x001F);
    }
    std::vector<unsigned char> packed;
    for (size_t at = 0; at < header.size(); at += 32) {
        const size_t n = std::min<size_t>(32, header.size() - at);
        packed.push_back(static_cast<unsigned char>(n - 1));
        packed.insert(packed.end(), header.begin() + static_cast<std::ptrdiff_t>(at),
                      header.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    std::vector<unsigned char> body(12);
    for (int i = 0; i < 4; ++i) {
        body[i] = static_cast<unsigned char>(packed.size() >> (8 * i));
        body[4 + i] = static_cast<unsigned char>(header.size() >> (8 * i));
    }
    body[8] = 1;
    body.insert(body.end(), packed.begin(), packed.end());
    return Packet(102, body.data(), body.size());
}

// A version-4 task over a 37 x 23 image made first: `choice` picks its depth (4, 8, 15,
// 16, 24 or 32, by its value modulo 6) and, with bit 0x40, the back buffer.
inline void PrepareImage(CRCTask& task, uint8_t choice)
{
    static const int depths[] = {4, 8, 15, 16, 24, 32};
    ScreenTestAccess::Prepare(task, 4, (choice & 0x40) != 0, false);
    Feed(task, LzfScreenInit(37, 23, depths[choice % 6]), 5840);
}

// Packets from the fuzz bytes [at, size): each is a byte picking its type among
// `types`, two bytes of body length (little-endian, cut to what is left) and the body.
// Stops once the session is not ok.
template <size_t N>
void FeedPackets(CRCTask& task, const uint8_t* data, size_t size, size_t at, const uint32_t (&types)[N])
{
    while (at + 3 <= size && task.IsSessionOk()) {
        const uint32_t type = types[data[at] % N];
        const size_t wanted = static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8;
        at += 3;
        const size_t length = std::min(wanted, size - at);
        Feed(task, Packet(type, data + at, length), 5840);
        at += length;
    }
}

}  // namespace screen_fuzz
