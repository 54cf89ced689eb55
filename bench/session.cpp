// The session end to end, as the user gets it: the stand-in against the test host's
// DESKTOP streams at --rate 0 (as fast as the client takes them), headless and embedded
// in the embed host on an X server of the benchmark's own, in turn (three rounds each,
// medians). Each case prints the frames/s the host's 201s close (echoed before the
// picture is painted), the painted frames/s (frames whose changes were in a picture the
// canvas painted and the X server drew) and the paints/s, the painted frames' ratio to
// the headless rate of the same stream (x_headless), and the CPU the
// stand-in and the host spend per frame (a host that is never the limit spends far less
// than the client).
// - 1080p content: every frame turns the whole 1920x1080 screen into another picture
//   (target: painted x_headless 0.6 or more);
// - small deltas: the demo's 1024x640 desktop with its moving block (target 0.8 or more);
// - auto zoom: the client's CPU per frame embedded at 100 percent (a 1044x660 plug-in
//   area) and at the auto zoom of an 800x500 one (78 percent), x_100 their ratio (target
//   1.5 or less), on the small deltas and on 1024x640 content;
// - idle: a connected session with nothing to do, its CPU and wake-ups a second over
//   60 s (target: 5 ms a second or less).
// A second case times a 256x256 update from its packet to the canvas's paint request
// (target: below 2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/quiet_controller.h"
#include "session/task/rc_task.h"
#include "session/channels/vchannel.h"
#include "session/channels/wire_bytes.h"
#include "session/support/pass_canvas.h"
#include "session_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The frames of a replay file: each frame's packets with its closing 201.
std::vector<std::vector<unsigned char>> Frames(const std::vector<unsigned char>& data)
{
    std::vector<std::vector<unsigned char>> frames(1);
    for (size_t at = 0; at + 8 <= data.size();) {
        const uint32_t type = GetU32(&data[at]);
        const uint32_t length = GetU32(&data[at + 4]);
        if (length < 8 || at + length > data.size())
            break;
        frames.back().insert(frames.back().end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                             data.begin() + static_cast<std::ptrdiff_t>(at + length));
        if (type == 201 && length == 8)
            frames.emplace_back();
        at += length;
    }
    frames.pop_back();
    return frames;
}

// The benchmark's X server, started on first use; its display is DISPLAY from then on.
bool StartDisplay()
{
    return bench::OwnDisplay("1920x1200x24") != nullptr;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs each of the sizes ("" headless) against the step, in turn, three rounds, timed as
// the state's iteration; false (and the state skipped) when the display or a run failed.
bool TimedRounds(benchmark::State& state, const std::string& step, const std::vector<std::string>& sizes,
                 std::vector<std::vector<bench::StreamRun>>& runs)
{
    constexpr int kRounds = 3;
    if (!StartDisplay()) {
        state.SkipWithError("Xvfb did not start");
        return false;
    }
    const auto start = Clock::now();
    runs.assign(sizes.size(), {});
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            bench::StreamRun run = bench::RunStream(step, STANDIN_PATH, EMBEDHOST_PATH, sizes[i]);
            if (!run.error.empty()) {
                state.SkipWithError((sizes[i] + ": " + run.error).c_str());
                return false;
            }
            runs[i].push_back(run);
        }
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    return true;
}

template <class F>
double MedianOf(const std::vector<bench::StreamRun>& runs, F&& f)
{
    std::vector<double> values;
    for (const bench::StreamRun& run : runs)
        values.push_back(f(run));
    return Median(values);
}

// Headless beside embedded on one stream.
void HeadlessAndEmbedded(benchmark::State& state, const std::string& step, const std::string& size)
{
    for (auto _ : state) {
        std::vector<std::vector<bench::StreamRun>> runs;
        if (!TimedRounds(state, step, {"", size}, runs))
            return;
        const auto& headless = runs[0];
        const auto& embedded = runs[1];
        std::vector<double> painted, echoed;
        for (size_t i = 0; i < embedded.size(); ++i) {
            painted.push_back(embedded[i].paintedFps / headless[i].echoedFps);
            echoed.push_back(embedded[i].echoedFps / headless[i].echoedFps);
        }
        state.counters["headless_fps"] = MedianOf(headless, [](auto& r) { return r.echoedFps; });
        state.counters["embedded_echoed_fps"] = MedianOf(embedded, [](auto& r) { return r.echoedFps; });
        state.counters["embedded_painted_fps"] = MedianOf(embedded, [](auto& r) { return r.paintedFps; });
        state.counters["embedded_paints_per_s"] = MedianOf(embedded, [](auto& r) { return r.paintsPerS; });
        state.counters["x_headless"] = Median(painted);
        state.counters["echoed_x_headless"] = Median(echoed);
        state.counters["client_ms_per_frame_headless"] = MedianOf(headless, [](auto& r) { return r.clientCpuMsPerFrame; });
        state.counters["client_ms_per_frame_embedded"] = MedianOf(embedded, [](auto& r) { return r.clientCpuMsPerFrame; });
        state.counters["host_ms_per_frame_headless"] = MedianOf(headless, [](auto& r) { return r.hostCpuMsPerFrame; });
        state.counters["host_ms_per_frame_embedded"] = MedianOf(embedded, [](auto& r) { return r.hostCpuMsPerFrame; });
        state.counters["rss_above_baseline_MB"] = MedianOf(embedded, [](auto& r) { return r.rssAboveBaselineMb; });
    }
}

void BM_Session1080pContent(benchmark::State& state)
{
    HeadlessAndEmbedded(state, "DESKTOP 1920x1080x32 frames=300 content rate=0", "1920x1080");
}

void BM_SessionSmallDeltas(benchmark::State& state)
{
    HeadlessAndEmbedded(state, "DESKTOP 1024x640x32 frames=3000 rate=0", "1044x660");
}

// The client's CPU per frame at 100 percent and at the auto zoom.
void BM_SessionAutoZoomCpu(benchmark::State& state, const std::string& step)
{
    for (auto _ : state) {
        std::vector<std::vector<bench::StreamRun>> runs;
        if (!TimedRounds(state, step, {"1044x660", "800x500"}, runs))
            return;
        std::vector<double> ratios;
        for (size_t i = 0; i < runs[0].size(); ++i)
            ratios.push_back(runs[1][i].clientCpuMsPerFrame / runs[0][i].clientCpuMsPerFrame);
        state.counters["client_ms_per_frame_100"] = MedianOf(runs[0], [](auto& r) { return r.clientCpuMsPerFrame; });
        state.counters["client_ms_per_frame_auto"] = MedianOf(runs[1], [](auto& r) { return r.clientCpuMsPerFrame; });
        state.counters["painted_fps_100"] = MedianOf(runs[0], [](auto& r) { return r.paintedFps; });
        state.counters["painted_fps_auto"] = MedianOf(runs[1], [](auto& r) { return r.paintedFps; });
        state.counters["x_100"] = Median(ratios);
    }
}

// CPU and wake-ups a second of a connected session with nothing to do, over 60 s.
void BM_SessionIdle(benchmark::State& state)
{
    if (!StartDisplay()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    constexpr int kSeconds = 60;
    for (auto _ : state) {
        transport_test::TestHost host(
            {"--plain", "--io-timeout", "300", "--session-step", "DESKTOP 1024x640x32 frames=2"});
        mmtest::PeerProcess embed({EMBEDHOST_PATH, "--width", "1044", "--height", "660"}, true);
        const std::string socket = embed.WaitForLine("EMBEDHOST SOCKET ", 20000);
        test_files::TempDir home("km-bench-idle");
        mmtest::PeerProcess client({"env", "HOME=" + home.path(), STANDIN_PATH, "--embed", socket.substr(17),
                                    "--host", "127.0.0.1", "--port", std::to_string(host.port()), "--sslok", "0",
                                    "--commv", "3", "--lifetime", "600"},
                                   true);
        if (socket.empty() || host.Event("DESKTOP", 120000).compare(0, 4, "1 ok") != 0) {
            state.SkipWithError("the session did not start");
            return;
        }
        sleep(2);
        const double cpu = bench::ProcessCpuSeconds(client.pid());
        const long wakeups = bench::ProcessWakeups(client.pid());
        sleep(kSeconds);
        state.SetIterationTime(kSeconds);
        state.counters["cpu_ms_per_s"] = 1000 * (bench::ProcessCpuSeconds(client.pid()) - cpu) / kSeconds;
        state.counters["wakeups_per_s"] =
            static_cast<double>(bench::ProcessWakeups(client.pid()) - wakeups) / kSeconds;
        client.WriteLine("quit");
        client.WaitExit(20000);
        embed.WriteLine("quit");
    }
}

// A canvas that notes when the renderer asks for a repaint.
class PaintRequestCanvas : public session_test::PassCanvas {
public:
    void UpdateBmp(int, int, int, int) override { requested = Clock::now(); }
    Clock::time_point requested{};
};

class CanvasController : public QuietController {
public:
    IRenderCanvas* GetRenderCanvas() override { return &canvas; }
    PaintRequestCanvas canvas;
};

void BM_Update256FromPacketToPaintRequest(benchmark::State& state)
{
    const auto frames = Frames(ReadFile(std::string(KM_SESSION_FRAMES_DIR) + "/session_frames_256.bin"));
    if (frames.size() < 2) {
        state.SkipWithError("no replay frames");
        return;
    }
    CanvasController controller;
    CRCTask task(&controller, CString());
    ScreenTestAccess::Prepare(task, 3, false, true);
    task.ReceivedData(kVChannelTagRCTL, const_cast<unsigned char*>(frames[0].data()),
                      static_cast<DWORD>(frames[0].size()));
    std::vector<unsigned char> update = frames[1];
    double worst = 0;
    for (auto _ : state) {
        controller.canvas.requested = {};
        const auto start = Clock::now();
        task.ReceivedData(kVChannelTagRCTL, update.data(), static_cast<DWORD>(update.size()));
        if (controller.canvas.requested == Clock::time_point{}) {
            state.SkipWithError("no paint request");
            return;
        }
        const double seconds = std::chrono::duration<double>(controller.canvas.requested - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["update_bytes"] = static_cast<double>(update.size());
}

}  // namespace

BENCHMARK(BM_Session1080pContent)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SessionSmallDeltas)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SessionAutoZoomCpu, small_deltas, std::string("DESKTOP 1024x640x32 frames=4000 rate=0"))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_SessionAutoZoomCpu, content, std::string("DESKTOP 1024x640x32 frames=500 content rate=0"))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SessionIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Update256FromPacketToPaintRequest)->UseManualTime()->Unit(benchmark::kMicrosecond);