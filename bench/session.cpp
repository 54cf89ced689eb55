// The session end to end on the test host's 1080p desktop (1920x1080x32, full-screen
// zlib deltas made at build time): the benchmark starts an X server (Xvfb), the embed
// host, the test host replaying the frames and `standin --embed`, and counts the frames
// the host's 201 echoes close (target: 60 frames/s or more). The same run measures the
// stand-in's memory above its size before the first picture (target: below 60 MB), the
// frames decoded and applied in this process without network or X server, and one
// full-frame draw to the X server, so the end-to-end figure can be read against its parts.
// A second case times a 256x256 update from its packet to the canvas's paint request
// (target: below 2 ms).
#include <benchmark/benchmark.h>
#include <gdk/gdk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/quiet_controller.h"
#include "platform/support/test_files.h"
#include "session/task/rc_task.h"
#include "session/channels/vchannel.h"
#include "session/channels/wire_bytes.h"
#include "transport/testhost_fixture.h"
#include "xtcp/peer_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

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

// Resident memory of a process in kB (VmRSS), 0 when unknown.
long RssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The replay's frames decoded and applied by a session task at 100 percent, without
// network and X server: frames per second.
double DecodeAndApplyFps(const std::vector<std::vector<unsigned char>>& frames)
{
    QuietController controller(true);
    CRCTask task(&controller, CString());
    ScreenTestAccess::Prepare(task, 3, false, true);
    task.ReceivedData(kVChannelTagRCTL, const_cast<unsigned char*>(frames[0].data()),
                      static_cast<DWORD>(frames[0].size()));
    const auto start = Clock::now();
    for (size_t i = 1; i < frames.size(); ++i)
        task.ReceivedData(kVChannelTagRCTL, const_cast<unsigned char*>(frames[i].data()),
                          static_cast<DWORD>(frames[i].size()));
    const double seconds = Seconds(start);
    return task.IsSessionOk() && seconds > 0 ? static_cast<double>(frames.size() - 1) / seconds : 0;
}

// One 1920x1080 RGB picture drawn to the X server and waited for: draws per second.
double FullFrameDrawsPerSecond(const std::string& display)
{
    GdkDisplay* x = gdk_display_open(display.c_str());
    if (!x)
        return 0;
    GdkScreen* screen = gdk_display_get_default_screen(x);
    GdkPixmap* pixmap = gdk_pixmap_new(gdk_screen_get_root_window(screen), 1920, 1080, 24);
    GdkGC* gc = gdk_gc_new(GDK_DRAWABLE(pixmap));
    std::vector<guchar> rgb(1920 * 1080 * 3, 0x5a);
    constexpr int kDraws = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kDraws; ++i) {
        rgb[i] = static_cast<guchar>(i);
        gdk_draw_rgb_image(GDK_DRAWABLE(pixmap), gc, 0, 0, 1920, 1080, GDK_RGB_DITHER_NONE, rgb.data(), 1920 * 3);
        gdk_display_sync(x);
    }
    const double seconds = Seconds(start);
    g_object_unref(gc);
    g_object_unref(pixmap);
    gdk_display_close(x);
    return kDraws / seconds;
}

void BM_Session1080pFullScreenUpdates(benchmark::State& state)
{
    const std::string replay = std::string(KM_SESSION_FRAMES_DIR) + "/session_frames_1080p.bin";
    const auto frames = Frames(ReadFile(replay));
    if (frames.size() < 2) {
        state.SkipWithError("no replay frames");
        return;
    }
    for (auto _ : state) {
        mmtest::PeerProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
        const std::string number = xvfb.WaitForLine("", 20000);
        if (number.empty()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        const std::string display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        mmtest::PeerProcess embed({EMBEDHOST_PATH, "--width", "1920", "--height", "1080"}, true);
        const std::string socket = embed.WaitForLine("EMBEDHOST SOCKET ", 20000);
        transport_test::TestHost host({"--plain", "--session-step", "REPLAY " + replay + " window=4"});
        if (socket.empty() || host.port() <= 0) {
            state.SkipWithError("the embed host or the test host did not start");
            return;
        }
        test_files::TempDir home("km-bench-session");
        mmtest::PeerProcess standin({"env", "HOME=" + home.path(), STANDIN_PATH, "--embed", socket.substr(17),
                                     "--host", "127.0.0.1", "--port", std::to_string(host.port()), "--sslok", "0",
                                     "--commv", "3", "--lifetime", "300"},
                                    true);
        standin.WaitForLine("STANDIN onConnectingDialogCreate", 30000);
        const long baseline = RssKb(standin.pid());
        const std::string done = host.Event("REPLAY", 300000);
        const long after = RssKb(standin.pid());
        unsigned long count = 0;
        double seconds = 0;
        if (std::sscanf(done.c_str(), "%*d ok frames=%lu bytes=%*lu seconds=%lf", &count, &seconds) != 2 ||
            seconds <= 0) {
            state.SkipWithError(("the replay did not finish: " + done).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["frames"] = static_cast<double>(count);
        state.counters["frames/s"] = static_cast<double>(count) / seconds;
        state.counters["rss_above_baseline_MB"] = static_cast<double>(after - baseline) / 1024.0;
        state.counters["decode_apply_only_fps"] = DecodeAndApplyFps(frames);
        state.counters["x_full_frame_draws/s"] = FullFrameDrawsPerSecond(display);
        standin.WriteLine("quit");
        standin.WaitExit(20000);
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

BENCHMARK(BM_Session1080pFullScreenUpdates)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update256FromPacketToPaintRequest)->UseManualTime()->Unit(benchmark::kMicrosecond);
