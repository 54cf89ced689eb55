// The screen renderer's conversions of a full frame of a 32-bit screen image (1920 x 1080,
// and 1024 x 640 for the auto zoom): bilinear at 150 percent, area average at 50 and at
// 78 percent (what auto zoom picks for the demo's desktop in an 800 x 500 plug-in area).
// Each zoomed conversion is timed in turn with the 100-percent conversion of the same
// frame and a memcpy of it, on the thread's CPU clock: conversions/s, x_100 (its time
// over the 100-percent conversion's; target for the auto zoom: 1.5 or less) and
// x_memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "interleaved.h"
#include "session/screen/bitmap_info.h"
#include "session/support/pass_canvas.h"
#include "session/render/rc_image_renderer.h"

namespace {

std::vector<unsigned char> Header32(int width, int height)
{
    std::vector<unsigned char> header(kBitmapInfoHeaderSize, 0);
    const auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[offset + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(0, kBitmapInfoHeaderSize);
    put(4, static_cast<uint32_t>(width));
    put(8, static_cast<uint32_t>(height));
    header[14] = 32;
    return header;
}

// Two renderers holding the same random 32-bit frame: one at 100 percent, one at the
// given zoom.
struct Frame {
    Frame(int width, int height, int zoom)
    {
        ok = Fill(plain, width, height, 100) && Fill(zoomed, width, height, zoom);
    }

    static bool Fill(CRCImageRenderer& renderer, int width, int height, int zoom)
    {
        const auto header = Header32(width, height);
        unsigned char* bits = nullptr;
        {
            RendererBitmapLock lock(renderer);
            bits = renderer.CreateBitmap(header.data(), static_cast<DWORD>(header.size()));
        }
        if (!bits)
            return false;
        std::mt19937 random(5);
        for (size_t i = 0; i < static_cast<size_t>(renderer.GetStride()) * static_cast<size_t>(height); ++i)
            bits[i] = static_cast<unsigned char>(random());
        renderer.SetZoom(zoom, 0, 0);
        return true;
    }

    session_test::PassCanvas canvas;
    CRCImageRenderer plain{&canvas};
    CRCImageRenderer zoomed{&canvas};
    bool ok = false;
};

void BM_RenderZoom(benchmark::State& state)
{
    enum { kZoom, kPlain, kMemcpy };
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    Frame frame(width, height, static_cast<int>(state.range(0)));
    if (!frame.ok) {
        state.SkipWithError("no frame");
        return;
    }
    const int zoomedWidth = frame.zoomed.GetWidth(), zoomedHeight = frame.zoomed.GetHeight();
    const Toolkit::Rect all{0, 0, width, height};
    const size_t size = static_cast<size_t>(frame.plain.GetStride()) * static_cast<size_t>(height);
    std::vector<unsigned char> to(size);
    bench::Interleaved times(3);
    for (auto _ : state) {
        state.SetIterationTime(times.Time(kZoom, [&] { frame.zoomed.RenderZoom(0, 0, zoomedWidth, zoomedHeight); }));
        times.Time(kPlain, [&] { frame.plain.Render100(&all); });
        times.Time(kMemcpy, [&] {
            std::memcpy(to.data(), frame.plain.GetScreenBits(), size);
            benchmark::DoNotOptimize(to.data());
        });
    }
    state.counters["conversions/s"] = times.Rate(kZoom);
    state.counters["conversions_100/s"] = times.Rate(kPlain);
    state.counters["memcpy/s"] = times.Rate(kMemcpy);
    state.counters["x_100"] = times.Ratio(kZoom, kPlain);
    state.counters["x_memcpy"] = times.Ratio(kZoom, kMemcpy);
}
// 150: bilinear; 50 and 78: area average.
BENCHMARK(BM_RenderZoom)
    ->Args({150, 1920, 1080})
    ->Args({50, 1920, 1080})
    ->Args({78, 1920, 1080})
    ->Args({78, 1024, 640})
    ->ArgNames({"zoom", "width", "height"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The 100-percent conversion of a full 1920 x 1080 frame beside a memcpy of it.
void BM_Render100(benchmark::State& state)
{
    enum { kPlain, kMemcpy };
    Frame frame(1920, 1080, 100);
    if (!frame.ok) {
        state.SkipWithError("no frame");
        return;
    }
    const Toolkit::Rect all{0, 0, 1920, 1080};
    const size_t size = static_cast<size_t>(frame.plain.GetStride()) * 1080;
    std::vector<unsigned char> to(size);
    bench::Interleaved times(2);
    for (auto _ : state) {
        state.SetIterationTime(times.Time(kPlain, [&] { frame.plain.Render100(&all); }));
        times.Time(kMemcpy, [&] {
            std::memcpy(to.data(), frame.plain.GetScreenBits(), size);
            benchmark::DoNotOptimize(to.data());
        });
    }
    state.counters["conversions/s"] = times.Rate(kPlain);
    state.counters["memcpy/s"] = times.Rate(kMemcpy);
    state.counters["x_memcpy"] = times.Ratio(kPlain, kMemcpy);
}
BENCHMARK(BM_Render100)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
