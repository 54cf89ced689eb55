// The screen renderer's conversions of a full 1920 x 1080 frame of a 32-bit screen image:
// pixel for pixel at 100 percent, bilinear at 150 and area average at 50 percent. Each
// figure (conversions/s) is printed beside the rate of a plain memcpy of the same frame
// (memcpy/s), measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "session/screen/bitmap_info.h"
#include "session/support/pass_canvas.h"
#include "session/render/rc_image_renderer.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<unsigned char> Header32()
{
    std::vector<unsigned char> header(kBitmapInfoHeaderSize, 0);
    const auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[offset + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(0, kBitmapInfoHeaderSize);
    put(4, kWidth);
    put(8, kHeight);
    header[14] = 32;
    return header;
}

// Frames per second of a memcpy of the 32-bit frame, over about 100 ms.
double MemcpyRate()
{
    const size_t size = static_cast<size_t>(kWidth) * kHeight * 4;
    std::vector<unsigned char> from(size, 1), to(size);
    const auto start = std::chrono::steady_clock::now();
    int copies = 0;
    std::chrono::duration<double> elapsed{};
    do {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        ++copies;
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < 0.1);
    return copies / elapsed.count();
}

// A renderer holding a random 32-bit frame at the given zoom.
struct Frame {
    explicit Frame(int zoom)
    {
        const auto header = Header32();
        unsigned char* bits = nullptr;
        {
            RendererBitmapLock lock(renderer);
            bits = renderer.CreateBitmap(header.data(), static_cast<DWORD>(header.size()));
        }
        if (!bits)
            return;
        std::mt19937 random(5);
        for (size_t i = 0; i < static_cast<size_t>(renderer.GetStride()) * kHeight; ++i)
            bits[i] = static_cast<unsigned char>(random());
        renderer.SetZoom(zoom, 0, 0);
        ok = true;
    }

    session_test::PassCanvas canvas;
    CRCImageRenderer renderer{&canvas};
    bool ok = false;
};

void Report(benchmark::State& state)
{
    const double conversions = static_cast<double>(state.iterations());
    state.counters["conversions/s"] = benchmark::Counter(conversions, benchmark::Counter::kIsRate);
    state.counters["memcpy/s"] = MemcpyRate();
}

void BM_Render100(benchmark::State& state)
{
    Frame frame(100);
    if (!frame.ok) {
        state.SkipWithError("no frame");
        return;
    }
    const Toolkit::Rect all{0, 0, kWidth, kHeight};
    for (auto _ : state)
        frame.renderer.Render100(&all);
    Report(state);
}
BENCHMARK(BM_Render100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderZoom(benchmark::State& state)
{
    Frame frame(static_cast<int>(state.range(0)));
    if (!frame.ok) {
        state.SkipWithError("no frame");
        return;
    }
    const int width = frame.renderer.GetWidth(), height = frame.renderer.GetHeight();
    for (auto _ : state)
        frame.renderer.RenderZoom(0, 0, width, height);
    Report(state);
}
// 150: bilinear; 50: area average.
BENCHMARK(BM_RenderZoom)->Arg(150)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
