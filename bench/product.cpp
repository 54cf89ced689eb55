// The whole product as users run it: libkmctrl.so loaded by the test browser
// (tools/embedhost, the plug-in in its own process) with a page for the test host, on an
// X server of the benchmark's own, beside the stand-in embedded in the embed host on the
// same server, in the same run. The stand-in has no widgets: what the product spends
// beyond it is the widgets' and the controller's.
// - idle: connected, the host's 1024x640 screen unchanging, the toolbar built and the
//   connecting dialog gone (it closes itself once connected): CPU (ms a second) and
//   wake-ups a second of the client's process and of the X server over 60 s (targets: the
//   product's browser 1 ms and 5 wake-ups a second or less, the X server 1 ms a second or
//   less); the product once more with a host's message box open;
// - streaming: the 1024x640 desktop at 30 frames a second, 600 frames, the product and
//   the stand-in in turn, three rounds (medians): CPU per frame of the client and of the
//   X server from the host's first frame to the last frame's echo (target: the product's
//   client 1.2 times the stand-in's or less, x_standin). The stand-in's client is the
//   stand-in with its embed host (the browser of that set-up); the product's is the
//   browser's process, which holds the plug-in.
// KM_BENCH_PLUGIN names another libkmctrl.so to load (an earlier build, to compare).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "session_runs.h"

namespace {

constexpr int kIdleSeconds = 60;
// After the first frames: the dialog closes, the toolbar is built and laid out.
constexpr int kSettleMs = 4000;
constexpr int kStreamFrames = 600;
constexpr int kRounds = 3;

// The benchmark's X server (as the product's own run: 1280 x 1024).
mmtest::PeerProcess* Display()
{
    return bench::OwnDisplay("1280x1024x24");
}

std::string PluginPath()
{
    const char* other = std::getenv("KM_BENCH_PLUGIN");
    return other && *other ? other : KMCTRL_PATH;
}

// CPU seconds and wake-ups of the processes so far, summed.
struct Usage {
    double cpuSeconds = 0;
    long wakeups = 0;
};

Usage UsageOf(const std::vector<pid_t>& pids)
{
    Usage usage;
    for (pid_t pid : pids) {
        usage.cpuSeconds += bench::ProcessCpuSeconds(pid);
        usage.wakeups += bench::ProcessWakeups(pid);
    }
    return usage;
}

// A client of the test host's session on the benchmark's X server: the processes it runs
// in, the first being the plug-in's.
class Client {
public:
    virtual ~Client() = default;
    const std::vector<pid_t>& pids() const { return m_pids; }
    const std::string& error() const { return m_error; }

protected:
    std::vector<pid_t> m_pids;
    std::string m_error;
};

// The product: the test browser with the plug-in on a page for the host (plain TCP, as
// the stand-in's runs), in an area of width x height; a fresh HOME (registry and log),
// logging off as users have it. The user has been here before: the connect options are
// stored for the host (no options page), and the dialog closes itself once connected.
class ProductClient : public Client {
public:
    ProductClient(int port, int width, int height) : m_home("km-bench-product")
    {
        if (!bench::StoreBenchConnectOptions(KMTOOL_PATH, m_home.path()))
            m_error = "kmtool could not store the connect options";
        const std::string page = m_home / "remote.page";
        std::ofstream(page) << "mime application/x-vornhex-kmremotecontrol\n"
                            << "url https://127.0.0.1/bench/remote.html\n"
                            << "size " << width << " " << height << "\n"
                            << "param sslok 0\nparam commv 3\nparam SessionID bench\n"
                            << "param bughost 127.0.0.1\nparam bugport " << port << "\n"
                            << "param machine BENCH-PC\nparam DORAVIVCONNDLGAUTOCLOSE 1\n";
        m_browser = std::make_unique<mmtest::PeerProcess>(
            std::vector<std::string>{"env", "HOME=" + m_home.path(), EMBEDHOST_PATH, "--plugin", PluginPath(),
                                     "--page", page},
            true);
        if (m_browser->WaitForLine("EMBEDHOST PLUG ADDED ", 30000).empty())
            m_error = "the test browser did not embed the plug-in";
        m_pids = {m_browser->pid()};
    }
    ~ProductClient() override
    {
        m_browser->WriteLine("quit");
        m_browser->WaitExit(20000);
    }

private:
    test_files::TempDir m_home;
    std::unique_ptr<mmtest::PeerProcess> m_browser;
};

// The stand-in embedded in the embed host (its canvas over the whole area).
class StandinClient : public Client {
public:
    StandinClient(int port, int width, int height)
        : m_home("km-bench-standin"),
          m_embed({EMBEDHOST_PATH, "--width", std::to_string(width), "--height", std::to_string(height)}, true)
    {
        const std::string socket = m_embed.WaitForLine("EMBEDHOST SOCKET ", 20000);
        if (socket.empty()) {
            m_error = "the embed host did not start";
            return;
        }
        m_client = std::make_unique<mmtest::PeerProcess>(
            std::vector<std::string>{"env", "HOME=" + m_home.path(), STANDIN_PATH, "--embed", socket.substr(17),
                                     "--host", "127.0.0.1", "--port", std::to_string(port), "--sslok", "0",
                                     "--commv", "3", "--lifetime", "600"},
            true);
        m_pids = {m_client->pid(), m_embed.pid()};
    }
    ~StandinClient() override
    {
        if (m_client) {
            m_client->WriteLine("quit");
            m_client->WaitExit(20000);
        }
        m_embed.WriteLine("quit");
        m_embed.WaitExit(20000);
    }

private:
    test_files::TempDir m_home;
    mmtest::PeerProcess m_embed;
    std::unique_ptr<mmtest::PeerProcess> m_client;
};

enum class Kind { Product, Standin };

std::unique_ptr<Client> StartClient(Kind kind, int port)
{
    if (kind == Kind::Product)
        return std::make_unique<ProductClient>(port, 1044, 700);
    return std::make_unique<StandinClient>(port, 1044, 660);
}

// The host: the first two frames of the desktop, then what `steps` add.
std::vector<std::string> HostOptions(const std::vector<std::string>& steps)
{
    std::vector<std::string> options = {"--plain", "--lifetime", "900", "--io-timeout", "600", "--session-step",
                                        "DESKTOP 1024x640x32 frames=2"};
    for (const std::string& step : steps)
        options.insert(options.end(), {"--session-step", step});
    return options;
}

struct IdleFigures {
    std::string error;
    double clientCpuMsPerS = 0, clientWakeupsPerS = 0;  // all the client's processes
    double xCpuMsPerS = 0, xWakeupsPerS = 0;
};

// A connected client with nothing to do (the host's `steps` after its first frames, then
// silence but for its keep-alives), watched for kIdleSeconds.
IdleFigures Idle(Kind kind, const std::vector<std::string>& steps)
{
    IdleFigures figures;
    mmtest::PeerProcess* xvfb = Display();
    if (!xvfb) {
        figures.error = "Xvfb did not start";
        return figures;
    }
    transport_test::TestHost host(HostOptions(steps));
    std::unique_ptr<Client> client = StartClient(kind, host.port());
    if (!client->error().empty() || host.Event("DESKTOP", 120000).compare(0, 4, "1 ok") != 0) {
        figures.error = client->error().empty() ? "the session did not start" : client->error();
        return figures;
    }
    usleep(kSettleMs * 1000);
    const std::vector<pid_t> x = {xvfb->pid()};
    const Usage clientStart = UsageOf(client->pids()), xStart = UsageOf(x);
    sleep(kIdleSeconds);
    const Usage clientEnd = UsageOf(client->pids()), xEnd = UsageOf(x);
    figures.clientCpuMsPerS = 1000 * (clientEnd.cpuSeconds - clientStart.cpuSeconds) / kIdleSeconds;
    figures.clientWakeupsPerS = static_cast<double>(clientEnd.wakeups - clientStart.wakeups) / kIdleSeconds;
    figures.xCpuMsPerS = 1000 * (xEnd.cpuSeconds - xStart.cpuSeconds) / kIdleSeconds;
    figures.xWakeupsPerS = static_cast<double>(xEnd.wakeups - xStart.wakeups) / kIdleSeconds;
    return figures;
}

void SetIdleCounters(benchmark::State& state, const std::string& prefix, const IdleFigures& figures)
{
    state.counters[prefix + "cpu_ms_per_s"] = figures.clientCpuMsPerS;
    state.counters[prefix + "wakeups_per_s"] = figures.clientWakeupsPerS;
    state.counters[prefix + "x_cpu_ms_per_s"] = figures.xCpuMsPerS;
    state.counters[prefix + "x_wakeups_per_s"] = figures.xWakeupsPerS;
}

// The product at rest beside the stand-in at rest, in turn; then the product with a
// host's message box open.
void BM_ProductIdle(benchmark::State& state)
{
    for (auto _ : state) {
        const IdleFigures product = Idle(Kind::Product, {});
        const IdleFigures standin = Idle(Kind::Standin, {});
        const IdleFigures box =
            Idle(Kind::Product, {"MSGBOX id=7 text=Save\\x20the\\x20open\\x20documents? buttons=6:Yes,7:No"});
        for (const IdleFigures* figures : {&product, &standin, &box}) {
            if (!figures->error.empty()) {
                state.SkipWithError(figures->error.c_str());
                return;
            }
        }
        state.SetIterationTime(3 * kIdleSeconds);
        SetIdleCounters(state, "product_", product);
        SetIdleCounters(state, "standin_", standin);
        SetIdleCounters(state, "msgbox_", box);
    }
}

struct StreamFigures {
    std::string error;
    double clientMsPerFrame = 0;  // all the client's processes
    double pluginMsPerFrame = 0;  // the plug-in's process alone
    double xMsPerFrame = 0;
    double hostMsPerFrame = 0;
};

// The desktop at 30 frames a second once the client has settled, from the host's first
// frame until the last one's echo.
StreamFigures Stream(Kind kind)
{
    StreamFigures figures;
    mmtest::PeerProcess* xvfb = Display();
    if (!xvfb) {
        figures.error = "Xvfb did not start";
        return figures;
    }
    transport_test::TestHost host(HostOptions({"SLEEP " + std::to_string(kSettleMs),
                                               "DESKTOP 1024x640x32 frames=" + std::to_string(kStreamFrames) +
                                                   " rate=30"}));
    std::unique_ptr<Client> client = StartClient(kind, host.port());
    if (!client->error().empty() || host.Event("DESKTOP", 120000).compare(0, 4, "1 ok") != 0 ||
        host.Event("DESKTOP-START", 120000).empty()) {
        figures.error = client->error().empty() ? "the stream did not start" : client->error();
        return figures;
    }
    const std::vector<pid_t> plugin = {client->pids().front()}, x = {xvfb->pid()}, hostPid = {host.pid()};
    const Usage clientStart = UsageOf(client->pids()), pluginStart = UsageOf(plugin), xStart = UsageOf(x),
                hostStart = UsageOf(hostPid);
    const std::string done = host.Event("DESKTOP", 600000);
    const Usage clientEnd = UsageOf(client->pids()), pluginEnd = UsageOf(plugin), xEnd = UsageOf(x),
                hostEnd = UsageOf(hostPid);
    if (done.compare(0, 4, "1 ok") != 0) {
        figures.error = "the stream failed: " + done;
        return figures;
    }
    figures.clientMsPerFrame = 1000 * (clientEnd.cpuSeconds - clientStart.cpuSeconds) / kStreamFrames;
    figures.pluginMsPerFrame = 1000 * (pluginEnd.cpuSeconds - pluginStart.cpuSeconds) / kStreamFrames;
    figures.xMsPerFrame = 1000 * (xEnd.cpuSeconds - xStart.cpuSeconds) / kStreamFrames;
    figures.hostMsPerFrame = 1000 * (hostEnd.cpuSeconds - hostStart.cpuSeconds) / kStreamFrames;
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The product and the stand-in in turn, each round both.
void BM_ProductStreaming(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<StreamFigures> product, standin;
        std::vector<double> ratios, xRatios;
        for (int round = 0; round < kRounds; ++round) {
            product.push_back(Stream(Kind::Product));
            standin.push_back(Stream(Kind::Standin));
            for (const StreamFigures* figures : {&product.back(), &standin.back()}) {
                if (!figures->error.empty()) {
                    state.SkipWithError(figures->error.c_str());
                    return;
                }
            }
            ratios.push_back(product.back().clientMsPerFrame / standin.back().clientMsPerFrame);
            xRatios.push_back(product.back().xMsPerFrame / standin.back().xMsPerFrame);
        }
        state.SetIterationTime(2.0 * kRounds * kStreamFrames / 30);
        const auto median = [](const std::vector<StreamFigures>& runs, double StreamFigures::*field) {
            std::vector<double> values;
            for (const StreamFigures& run : runs)
                values.push_back(run.*field);
            return Median(values);
        };
        state.counters["product_client_ms_per_frame"] = median(product, &StreamFigures::clientMsPerFrame);
        state.counters["standin_client_ms_per_frame"] = median(standin, &StreamFigures::clientMsPerFrame);
        state.counters["standin_plugin_ms_per_frame"] = median(standin, &StreamFigures::pluginMsPerFrame);
        state.counters["product_x_ms_per_frame"] = median(product, &StreamFigures::xMsPerFrame);
        state.counters["standin_x_ms_per_frame"] = median(standin, &StreamFigures::xMsPerFrame);
        state.counters["host_ms_per_frame"] = median(product, &StreamFigures::hostMsPerFrame);
        state.counters["x_standin"] = Median(ratios);
        state.counters["x_standin_xserver"] = Median(xRatios);
    }
}

}  // namespace

BENCHMARK(BM_ProductIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ProductStreaming)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
