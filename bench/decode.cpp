// Screen delta decoding on the frames the test host writes for the demo's desktop
// (1920x1080x32, made at build time): the full-screen delta of the first frame, decoded
// (zlib or LZF, or none) and applied to a screen image, as the session does. Each case
// prints frames/s and, measured in the same run, the decompressor alone and a memcpy of
// the frame's image, so the figures can be read against the machine. The progressive
// cases decode the same frame as the progressive channel does, in 5840-byte frames,
// beside the whole-packet decode and the decompressor alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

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

// The largest delta of the file (the full-screen one).
Frame LoadFrame(const char* compression)
{
    const std::string path = std::string(KM_DECODE_FRAMES_DIR) + "/decode_frames_" + compression + ".bin";
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Frame best;
    for (size_t at = 0; at + 8 <= data.size();) {
        const uint32_t type = GetU32(&data[at]);
        const uint32_t length = GetU32(&data[at + 4]);
        if (length < 8 || at + length > data.size())
            throw std::runtime_error("damaged frame file " + path);
        if (type == 104 && length >= 40) {
            const unsigned char* p = &data[at];
            const uint32_t csize = GetU32(p + 8);
            if (csize > best.payload.size() && 40 + csize <= length) {
                best.payload.assign(p + 40, p + 40 + csize);
                best.usize = GetU32(p + 12);
                best.x = static_cast<int>(GetU32(p + 16));
                best.y = static_cast<int>(GetU32(p + 20));
                best.width = static_cast<int>(GetU32(p + 24));
                best.height = static_cast<int>(GetU32(p + 28));
                best.compression = GetU32(p + 36);
            }
        }
        at += length;
    }
    if (best.payload.empty())
        throw std::runtime_error("no delta in " + path);
    return best;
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

// Frames per second of f, timed over a fixed count (for the reference figures).
template <class F>
double Rate(F&& f)
{
    constexpr int kRounds = 20;
    f();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        f();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return kRounds / took.count();
}

void DecodeAndApply(benchmark::State& state, const char* compression)
{
    const Frame frame = LoadFrame(compression);
    Image image;
    std::vector<unsigned char> stream(frame.usize);
    const DeltaTarget target = TargetFor(image, frame);
    for (auto _ : state) {
        const size_t decoded = frame.compression == 0 ? frame.payload.size() : Decompress(frame, stream);
        const unsigned char* ops = frame.compression == 0 ? frame.payload.data() : stream.data();
        DeltaCursor cursor;
        if (decoded != frame.usize || RunDeltaOps(ops, decoded, target, DeltaPass::Write, cursor) != frame.height)
            state.SkipWithError("the frame did not decode");
        benchmark::DoNotOptimize(image.bits.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.usize));
    // The rectangle's bytes written per second.
    state.counters["rect_bytes/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(target.rowBytes * static_cast<uint64_t>(frame.height)),
        benchmark::Counter::kIsRate);
    state.counters["payload_bytes"] = static_cast<double>(frame.payload.size());
    state.counters["stream_bytes"] = static_cast<double>(frame.usize);
    // The same run's references: the decompressor alone, and a memcpy of the image.
    if (frame.compression != 0)
        state.counters["decompress_only_fps"] = Rate([&] { benchmark::DoNotOptimize(Decompress(frame, stream)); });
    std::vector<unsigned char> copy(image.bits.size());
    state.counters["memcpy_fps"] = Rate([&] {
        std::memcpy(copy.data(), image.bits.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    });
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

// Progressive decoding beside, in the same run, the whole-packet decode of the same
// frame and the decompressor alone; progressive_share is its rate over the whole-packet
// rate.
void DecodeProgressive(benchmark::State& state, const char* compression)
{
    const Frame frame = LoadFrame(compression);
    Image image;
    const DeltaTarget target = TargetFor(image, frame);
    CRCProgressiveUncompressor uncompressor;
    CRCProgressiveUndelta undelta;
    for (auto _ : state) {
        if (!DecodeProgressively(frame, target, uncompressor, undelta))
            state.SkipWithError("the frame did not decode");
        benchmark::DoNotOptimize(image.bits.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.usize));
    const double progressive = Rate([&] { DecodeProgressively(frame, target, uncompressor, undelta); });
    std::vector<unsigned char> stream(frame.usize);
    const double whole = Rate([&] {
        Decompress(frame, stream);
        DeltaCursor cursor;
        RunDeltaOps(stream.data(), frame.usize, target, DeltaPass::Write, cursor);
    });
    state.counters["progressive_fps"] = progressive;
    state.counters["whole_packet_fps"] = whole;
    state.counters["progressive_share"] = progressive / whole;
    state.counters["decompress_only_fps"] = Rate([&] { benchmark::DoNotOptimize(Decompress(frame, stream)); });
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

BENCHMARK(BM_DecodeApplyZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeApplyLzf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyUncompressedOps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressiveZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressiveLzf)->Unit(benchmark::kMillisecond);

}  // namespace
