// A CRCTask without a connection whose screen packets are fed as RCTL frames on the GUI
// thread (the test's main thread), with a screen renderer on a recording canvas; and the
// packets themselves, built here byte by byte (zlib and liblzf for the compressed forms).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <lzf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_wire.h"
#include "fake_controller.h"
#include "render_doubles.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "screen_test_access.h"
#include "zlib_bytes.h"

namespace session_test {

using Bytes = std::string;

inline Bytes HeaderBytes(const std::vector<uint8_t>& header)
{
    return Bytes(header.begin(), header.end());
}

inline Bytes Lzf(const Bytes& data)
{
    Bytes out(data.size() + data.size() / 16 + 64, '\0');
    const unsigned n = lzf_compress(data.data(), static_cast<unsigned>(data.size()), out.data(),
                                    static_cast<unsigned>(out.size()));
    out.resize(n);
    return out;
}

// SCREENINIT of versions 1 to 3: the format header, its colour data and the pixels.
inline Bytes ZlibInit(const Bytes& inflated)
{
    const Bytes packed = Zlib(inflated);
    return PacketOf(kPacketSCREENINIT, U32(static_cast<DWORD>(packed.size())) +
                                           U32(static_cast<DWORD>(inflated.size())) + packed);
}

// SCREENINIT of version 4 (with clear) or LZFSCREENINIT (without).
inline Bytes LzfInit(const Bytes& header, int clear, bool version4 = true)
{
    const Bytes packed = Lzf(header);
    Bytes body = U32(static_cast<DWORD>(packed.size())) + U32(static_cast<DWORD>(header.size()));
    if (version4)
        body += U32(static_cast<DWORD>(clear));
    return PacketOf(version4 ? kPacketSCREENINIT : kPacketLZFSCREENINIT, body + packed);
}

// SCREENDELTA with the payload as sent (already compressed when compression is 1 or 2).
inline Bytes Delta(int x, int y, int width, int height, DWORD compression, const Bytes& payload, DWORD usize)
{
    return PacketOf(kPacketSCREENDELTA, U32(static_cast<DWORD>(payload.size())) + U32(usize) +
                                            U32(static_cast<DWORD>(x)) + U32(static_cast<DWORD>(y)) +
                                            U32(static_cast<DWORD>(width)) + U32(static_cast<DWORD>(height)) +
                                            U32(0) + U32(compression) + payload);
}

inline Bytes RawDelta(int x, int y, int width, int height, const Bytes& ops)
{
    return Delta(x, y, width, height, 0, ops, static_cast<DWORD>(ops.size()));
}

// The process's peak resident set so far, in KiB.
inline long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The format header of an image of that size and depth (colour tables of zeros, 5-5-5
// masks for depth 15).
inline Bytes ScreenHeader(int width, int height, int depth)
{
    if (depth == 4 || depth == 8)
        return HeaderBytes(FormatHeader(width, height, depth, kBiRgb, 0, std::vector<uint32_t>(depth == 4 ? 16 : 256)));
    if (depth == 15)
        return HeaderBytes(FormatHeader(width, height, 15, kBiBitfields, 0, {0x7C00, 0x03E0, 0x001F}));
    return HeaderBytes(FormatHeader(width, height, depth));
}

class ScreenTaskTest : public ::testing::Test {
protected:
    void SetUp() override { controller.canvas = &canvas; }
    void MakeTask(int version = 3, bool backBuffer = false, bool running = false)
    {
        task = std::make_unique<CRCTask>(&controller, CString());
        ScreenTestAccess::Prepare(*task, version, backBuffer, running);
    }
    // The bytes on RCTL, in frames of at most `frame` bytes.
    void Feed(const Bytes& bytes, size_t frame = 5840)
    {
        for (size_t at = 0; at < bytes.size(); at += frame) {
            Bytes piece = bytes.substr(at, frame);
            task->ReceivedData(kVChannelTagRCTL, piece.data(), static_cast<DWORD>(piece.size()));
        }
    }
    // A version-4 task with a zero image of that format.
    void MakeImage(int width, int height, int depth, bool backBuffer = false)
    {
        MakeTask(4, backBuffer);
        controller.ClearLines();
        Feed(LzfInit(ScreenHeader(width, height, depth), 1));
        ASSERT_NE(Screen().bits, nullptr);
    }
    size_t ProtocolErrors() { return controller.Lines({"WriteLog Protocol error"}).size(); }
    const ScreenImageState& Screen() { return ScreenTestAccess::Screen(*task); }
    Bytes Image()
    {
        const ScreenImageState& s = Screen();
        return s.bits ? Bytes(reinterpret_cast<const char*>(s.bits), s.imageBytes) : Bytes();
    }
    Bytes Back()
    {
        const ScreenImageState& s = Screen();
        return s.back ? Bytes(reinterpret_cast<const char*>(s.back.get()), s.imageBytes) : Bytes();
    }

    FakeController controller;
    RecordingCanvas canvas;
    std::unique_ptr<CRCTask> task;
};

}  // namespace session_test
