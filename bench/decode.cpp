// Screen delta decoding on the frames the test host writes in its content mode
// (1920x1080x32, made at build time): a full-screen content update (the whole screen
// turned into another picture), decoded (zlib or LZF, or none) and applied to a screen
// image, as the session does (the stream decoded whole into a buffer kept from packet to
// packet, then applied). Each case prints frames/s and, timed in turn with it on the same
// clock (the thread's CPU time), the decompressor alone (the session's, into the same
// kept buffer), a memcpy of the frame's image and a memset of it (the bytes the apply
// must write, at memory speed); x_decompressor is decode and apply over the decompressor
// alone (target 1.1 or less), floor_x_decompressor the decompressor and the memset over
// the decompressor alone (what a separate apply pass cannot go below), x_memcpy the
// uncompressed operations over a memcpy of the image. LZF cases also time liblzf's
// decompressor alone (x_liblzf: decode and apply over it). The progressive cases decode
// the same frame as the progressive channel does, in 5840-byte frames, beside the
// whole-packet decode and the decompressor alone.
#include <benchmark/benchmark.h>
#include <lzf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "interleaved.h"
#include "session/screen/delta_ops.h"
#include "session/screen/progressive_uncompressor.h"
#include "session/screen/progressive_undelta.h"
#include "session/screen/screen_format.h"
#include "session/screen/screen_unzip.h"
#include "session/channels/wire_bytes.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kDepth = 32;

struct Frame {
    std::vector<unsigned char> payload;
    uint32_t usize = 0;
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t compression = 0;
};

// The delta of the file's second frame: the content mode's first update after the
// screen init.
Frame LoadFrame(const char* compression)
{
    const std::string path = std::string(KM_DECODE_FRAMES_DIR) + "/decode_frames_" + compression + ".bin";
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int frame = 0;
    for (size_t at = 0; at + 8 <= data.size();) {
        const uint32_t type = GetU32(&data[at]);
        const uint32_t length = GetU32(&data[at + 4]);
        if (length < 8 || at + length > data.size())
            throw std::runtime_error("damaged frame file " + path);
        if (type == 201)
            ++frame;
        if (type == 104 && frame == 1 && length >= 40) {
            const unsigned char* p = &data[at];
            const uint32_t csize = GetU32(p + 8);
            if (40 + csize > length)
                throw std::runtime_error("damaged delta in " + path);
            Frame found;
            found.payload.assign(p + 40, p + 40 + csize);
            found.usize = GetU32(p + 12);
            found.x = static_cast<int>(GetU32(p + 16));
            found.y = static_cast<int>(GetU32(p + 20));
            found.width = static_cast<int>(GetU32(p + 24));
            found.height = static_cast<int>(GetU32(p + 28));
            found.compression = GetU32(p + 36);
            return found;
        }
        at += length;
    }
    throw std::runtime_error("no update in " + path);
}

struct Image {
    uint64_t stride = ScreenImageBytes(kDepth, kWidth, 1);
    std::vector<unsigned char> bits = std::vector<unsigned char>(ScreenImageBytes(kDepth, kWidth, kHeight));
};

DeltaTarget TargetFor(Image& image, const Frame& frame)
{
    DeltaTarget target;
    target.image = image.bits.data();
    target.imageBytes = image.bits.size();
    target.stride = image.stride;
    target.rowBytes = RectRowBytes(kDepth, frame.width);
    target.rows = frame.height;
    target.start = static_cast<int64_t>(RectXBytes(kDepth, frame.x)) +
                   static_cast<int64_t>(image.stride) * (kHeight - frame.y - frame.height);
    return target;
}

// The stream of the frame, decompressed as the session does.
size_t Decompress(const Frame& frame, std::vector<unsigned char>& out)
{
    if (frame.compression == 1)
        return InflateAll(frame.payload.data(), frame.payload.size(), out.data(), out.size());
    if (frame.compression == 2)
        return LzfDecompress(frame.payload.data(), frame.payload.size(), out.data(), out.size());
    std::memcpy(out.data(), frame.payload.data(), frame.payload.size());
    return frame.payload.size();
}

bool DecodeAndApplyOnce(const Frame& frame, std::vector<unsigned char>& stream, const DeltaTarget& target)
{
    const size_t decoded = frame.compression == 0 ? frame.payload.size() : Decompress(frame, stream);
    const unsigned char* ops = frame.compression == 0 ? frame.payload.data() : stream.data();
    DeltaCursor cursor;
    return decoded == frame.usize && RunDeltaOps(ops, decoded, target, DeltaPass::Write, cursor) == frame.height;
}

void DecodeAndApply(benchmark::State& state, const char* compression)
{
    enum { kDecodeApply, kDecompress, kMemcpy, kImageWrite, kLiblzf };
    const Frame frame = LoadFrame(compression);
    Image image;
    std::vector<unsigned char> stream(frame.usize);
    std::vector<unsigned char> copy(image.bits.size());
    const DeltaTarget target = TargetFor(image, frame);
    bench::Interleaved times(5);
    unsigned char value = 0;
    for (auto _ : state) {
        bool ok = true;
        state.SetIterationTime(times.Time(kDecodeApply, [&] { ok = DecodeAndApplyOnce(frame, stream, target); }));
        if (!ok)
            state.SkipWithError("the frame did not decode");
        benchmark::DoNotOptimize(image.bits.data());
        times.Time(kImageWrite, [&] {
            std::memset(image.bits.data(), ++value, image.bits.size());
            benchmark::DoNotOptimize(image.bits.data());
        });
        if (frame.compression != 0)
            times.Time(kDecompress, [&] { benchmark::DoNotOptimize(Decompress(frame, stream)); });
        if (frame.compression == 2)
            times.Time(kLiblzf, [&] {
                benchmark::DoNotOptimize(lzf_decompress(frame.payload.data(), static_cast<unsigned>(frame.payload.size()),
                                                        stream.data(), static_cast<unsigned>(stream.size())));
            });
        times.Time(kMemcpy, [&] {
            std::memcpy(copy.data(), image.bits.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        });
    }
    state.counters["frames/s"] = times.Rate(kDecodeApply);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.usize));
    // The rectangle's bytes written per second.
    state.counters["rect_bytes/s"] =
        times.Rate(kDecodeApply) * static_cast<double>(target.rowBytes * static_cast<uint64_t>(frame.height));
    state.counters["payload_bytes"] = static_cast<double>(frame.payload.size());
    state.counters["stream_bytes"] = static_cast<double>(frame.usize);
    state.counters["memcpy_fps"] = times.Rate(kMemcpy);
    state.counters["image_write_ms"] = times.Median(kImageWrite) * 1e3;
    if (frame.compression != 0) {
        state.counters["decompress_only_fps"] = times.Rate(kDecompress);
        state.counters["x_decompressor"] = times.Ratio(kDecodeApply, kDecompress);
        state.counters["floor_x_decompressor"] =
            (times.Median(kDecompress) + times.Median(kImageWrite)) / times.Median(kDecompress);
    }
    if (frame.compression == 2) {
        state.counters["liblzf_only_fps"] = times.Rate(kLiblzf);
        state.counters["x_liblzf"] = times.Ratio(kDecodeApply, kLiblzf);
    }
    if (frame.compression == 0) {
        state.counters["x_memcpy"] = times.Ratio(kDecodeApply, kMemcpy);
    }
}

// The frame as the progressive channel decodes it: its payload in 5840-byte frames, each
// pushed to the streaming decompressor and its output, 8192 bytes at a time, written
// token by token. True when all rows were done.
bool DecodeProgressively(const Frame& frame, const DeltaTarget& target, CRCProgressiveUncompressor& uncompressor,
                         CRCProgressiveUndelta& undelta)
{
    constexpr size_t kFrame = 5840;
    unsigned char chunk[CRCProgressiveUncompressor::kOutputCapacity];
    uncompressor.Init(static_cast<int>(frame.compression));
    undelta.Init(target, frame.x, frame.y, frame.x + frame.width, frame.y + frame.height);
    for (size_t at = 0; at < frame.payload.size(); at += kFrame) {
        uncompressor.PushData(frame.payload.data(), at, std::min(kFrame, frame.payload.size() - at));
        for (int readable; (readable = uncompressor.Readable()) > 0;) {
            const size_t n = uncompressor.GetData(chunk, 0, sizeof chunk);
            if (undelta.Undelta(chunk, 0, n, nullptr) < 0)
                return false;
        }
    }
    return undelta.RowsDone() == frame.height;
}

// Progressive decoding timed in turn with the whole-packet decode of the same frame and
// the decompressor alone; progressive_share is its rate over the whole-packet rate.
void DecodeProgressive(benchmark::State& state, const char* compression)
{
    enum { kProgressive, kWhole, kDecompress };
    const Frame frame = LoadFrame(compression);
    Image image;
    const DeltaTarget target = TargetFor(image, frame);
    CRCProgressiveUncompressor uncompressor;
    CRCProgressiveUndelta undelta;
    std::vector<unsigned char> stream(frame.usize);
    bench::Interleaved times(3);
    for (auto _ : state) {
        bool ok = true;
        state.SetIterationTime(
            times.Time(kProgressive, [&] { ok = DecodeProgressively(frame, target, uncompressor, undelta); }));
        if (!ok)
            state.SkipWithError("the frame did not decode");
        benchmark::DoNotOptimize(image.bits.data());
        times.Time(kWhole, [&] { DecodeAndApplyOnce(frame, stream, target); });
        times.Time(kDecompress, [&] { benchmark::DoNotOptimize(Decompress(frame, stream)); });
    }
    state.counters["frames/s"] = times.Rate(kProgressive);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.usize));
    state.counters["progressive_fps"] = times.Rate(kProgressive);
    state.counters["whole_packet_fps"] = times.Rate(kWhole);
    state.counters["progressive_share"] = times.Rate(kProgressive) / times.Rate(kWhole);
    state.counters["decompress_only_fps"] = times.Rate(kDecompress);
}

void BM_ProgressiveZlib(benchmark::State& state)
{
    DecodeProgressive(state, "zlib");
}
void BM_ProgressiveLzf(benchmark::State& state)
{
    DecodeProgressive(state, "lzf");
}

void BM_DecodeApplyZlib(benchmark::State& state)
{
    DecodeAndApply(state, "zlib");
}
void BM_DecodeApplyLzf(benchmark::State& state)
{
    DecodeAndApply(state, "lzf");
}
// Uncompressed operations: bytes_per_second is the stream's, rect_bytes/s the image bytes
// the operations write.
void BM_ApplyUncompressedOps(benchmark::State& state)
{
    DecodeAndApply(state, "none");
}

BENCHMARK(BM_DecodeApplyZlib)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DecodeApplyLzf)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ApplyUncompressedOps)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ProgressiveZlib)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ProgressiveLzf)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
