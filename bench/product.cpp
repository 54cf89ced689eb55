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
// - the same rounds give a VNC viewer its turn at the same stream (when x11vnc and a
//   viewer are installed: `apt-get install x11vnc tigervnc-viewer`, else the leg is
//   skipped with a message; KM_BENCH_VNC_VIEWER names another viewer, such as
//   xtightvncviewer): the stand-in embedded in an embed host shows the stream on a
//   second X server, x11vnc serves that screen to the viewer on the benchmark's X server,
//   and the viewer's CPU per frame is counted as the clients' are (x_vnc_viewer: the
//   product's client over the viewer; standin_x_vnc_viewer: the stand-in's over the
//   viewer). See VncClient for what its figure holds.
// KM_BENCH_PLUGIN names another libkmctrl.so to load (an earlier build, to compare).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
// in, the first being the plug-in's (or the viewer's), and those of a server between the
// host's picture and the client, if any.
class Client {
public:
    virtual ~Client() = default;
    const std::vector<pid_t>& pids() const { return m_pids; }
    const std::vector<pid_t>& serverPids() const { return m_serverPids; }
    const std::string& error() const { return m_error; }
    // Once the stream is over: the picture updates the client was sent over the whole
    // session when it goes through such a server, else 0. May end the client.
    virtual long UpdatesSent() { return 0; }

protected:
    std::vector<pid_t> m_pids;
    std::vector<pid_t> m_serverPids;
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

// The stand-in embedded in the embed host (its canvas over the whole area), on the X
// server of `display` (empty: the benchmark's).
class StandinClient : public Client {
public:
    StandinClient(int port, int width, int height, const std::string& display = "")
        : m_home("km-bench-standin"),
          m_embed({"env", "DISPLAY=" + DisplayOr(display), EMBEDHOST_PATH, "--width", std::to_string(width),
                   "--height", std::to_string(height)},
                  true)
    {
        const std::string socket = m_embed.WaitForLine("EMBEDHOST SOCKET ", 20000);
        if (socket.empty()) {
            m_error = "the embed host did not start";
            return;
        }
        m_client = std::make_unique<mmtest::PeerProcess>(
            std::vector<std::string>{"env", "HOME=" + m_home.path(), "DISPLAY=" + DisplayOr(display), STANDIN_PATH,
                                     "--embed", socket.substr(17), "--host", "127.0.0.1", "--port",
                                     std::to_string(port), "--sslok", "0", "--commv", "3", "--lifetime", "600"},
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
    static std::string DisplayOr(const std::string& display)
    {
        const char* own = std::getenv("DISPLAY");
        return !display.empty() ? display : own ? own : "";
    }

    test_files::TempDir m_home;
    mmtest::PeerProcess m_embed;
    std::unique_ptr<mmtest::PeerProcess> m_client;
};

// The program of that name on PATH, empty when there is none.
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// The VNC tools, installed by hand (not among the build's dependencies): x11vnc and a
// viewer, the one KM_BENCH_VNC_VIEWER names, else TigerVNC's or else TightVNC's.
// `missing` says what is not there.
struct VncTools {
    std::string server, viewer, missing;
};

const VncTools& Vnc()
{
    static const VncTools tools = [] {
        VncTools found;
        found.server = FindProgram("x11vnc");
        const char* chosen = std::getenv("KM_BENCH_VNC_VIEWER");
        std::vector<std::string> viewers = {"xtigervncviewer", "xtightvncviewer"};
        if (chosen && *chosen)
            viewers = {chosen};
        for (const std::string& viewer : viewers) {
            if (found.viewer.empty())
                found.viewer = FindProgram(viewer);
        }
        if (found.server.empty())
            found.missing = "x11vnc";
        if (found.viewer.empty())
            found.missing += std::string(found.missing.empty() ? "" : " and ") + "a VNC viewer";
        return found;
    }();
    return tools;
}

// A VNC viewer in the user's seat: the stand-in embedded in an embed host of width x
// height shows the session on a second X server of that size, x11vnc serves that screen
// (loopback only, no password) and the viewer shows it in a window on the benchmark's X
// server, as they come (the viewer picks its encodings: TigerVNC's gets Tight, TightVNC's
// asks for Raw on a local connection; x11vnc watches the screen with XDamage and its own
// polling). The client's process is the viewer's, all its threads:
// reading x11vnc's updates, decoding them and drawing them into its window. It does not
// hold x11vnc, which reads the second screen and encodes its changes (the server side,
// `serverPids`), nor the stand-in and the second X server that draw a picture no user
// watches; the benchmark's X server is counted as for the others. x11vnc sends an update
// when the viewer asks and the screen changed, so several frames can reach the viewer
// in one: UpdatesSent tells how many it sent.
class VncClient : public Client {
public:
    VncClient(int port, int width, int height) : m_home("km-bench-vnc")
    {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        m_screen = bench::StartXServer(size + "x24");
        if (m_screen.display.empty()) {
            m_error = "the VNC leg's X server did not start";
            return;
        }
        m_server = std::make_unique<mmtest::PeerProcess>(std::vector<std::string>{
            "env", "HOME=" + m_home.path(), Vnc().server, "-display", m_screen.display, "-localhost", "-nopw",
            "-forever", "-afteraccept", "echo KM-BENCH VNC ACCEPTED", "-o", m_home / "x11vnc.log"});
        const std::string portLine = m_server->WaitForLine("PORT=", 60000);
        if (portLine.empty()) {
            m_error = "x11vnc did not start";
            return;
        }
        // The viewer's messages would fill the benchmark's output.
        m_viewer = std::make_unique<mmtest::PeerProcess>(
            std::vector<std::string>{"env", "HOME=" + m_home.path(), "sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null",
                                     Vnc().viewer, "127.0.0.1::" + portLine.substr(5)});
        if (m_server->WaitForLine("KM-BENCH VNC ACCEPTED", 60000).empty()) {
            m_error = "the VNC viewer did not connect to x11vnc";
            return;
        }
        m_standin = std::make_unique<StandinClient>(port, width, height, m_screen.display);
        m_error = m_standin->error();
        m_pids = {m_viewer->pid()};
        m_serverPids = {m_server->pid()};
    }

    // x11vnc logs its counts when the viewer leaves: the FramebufferUpdate messages it
    // sent are the first such line after "Transmit".
    long UpdatesSent() override
    {
        m_viewer->Stop();
        for (int waited = 0; waited < 20000; waited += 20) {
            std::ifstream log(m_home / "x11vnc.log");
            const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
            const size_t sent = text.find("FramebufferUpdate", text.find("events    Transmit/"));
            const size_t colon = text.find(':', sent);
            if (sent != std::string::npos && colon != std::string::npos && text.find('\n', colon) != std::string::npos)
                return std::atol(text.c_str() + colon + 1);
            usleep(20000);
        }
        return 0;
    }

private:
    test_files::TempDir m_home;
    bench::XServer m_screen;
    std::unique_ptr<mmtest::PeerProcess> m_server, m_viewer;
    std::unique_ptr<StandinClient> m_standin;
};

enum class Kind { Product, Standin, Vnc };

std::unique_ptr<Client> StartClient(Kind kind, int port)
{
    if (kind == Kind::Product)
        return std::make_unique<ProductClient>(port, 1044, 700);
    if (kind == Kind::Vnc)
        return std::make_unique<VncClient>(port, 1044, 660);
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
    double clientWakeupsPerFrame = 0;
    double pluginMsPerFrame = 0;  // the plug-in's process alone
    double xMsPerFrame = 0;
    double hostMsPerFrame = 0;
    double serverMsPerFrame = 0;  // a server between the host's picture and the client (x11vnc)
    double updatesPerFrame = 0;   // the updates that server sent, a host frame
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
                hostStart = UsageOf(hostPid), serverStart = UsageOf(client->serverPids());
    const std::string done = host.Event("DESKTOP", 600000);
    const Usage clientEnd = UsageOf(client->pids()), pluginEnd = UsageOf(plugin), xEnd = UsageOf(x),
                hostEnd = UsageOf(hostPid), serverEnd = UsageOf(client->serverPids());
    if (done.compare(0, 4, "1 ok") != 0) {
        figures.error = "the stream failed: " + done;
        return figures;
    }
    figures.clientMsPerFrame = 1000 * (clientEnd.cpuSeconds - clientStart.cpuSeconds) / kStreamFrames;
    figures.clientWakeupsPerFrame = static_cast<double>(clientEnd.wakeups - clientStart.wakeups) / kStreamFrames;
    figures.pluginMsPerFrame = 1000 * (pluginEnd.cpuSeconds - pluginStart.cpuSeconds) / kStreamFrames;
    figures.xMsPerFrame = 1000 * (xEnd.cpuSeconds - xStart.cpuSeconds) / kStreamFrames;
    figures.hostMsPerFrame = 1000 * (hostEnd.cpuSeconds - hostStart.cpuSeconds) / kStreamFrames;
    figures.serverMsPerFrame = 1000 * (serverEnd.cpuSeconds - serverStart.cpuSeconds) / kStreamFrames;
    figures.updatesPerFrame = static_cast<double>(client->UpdatesSent()) / kStreamFrames;
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The product, the stand-in and the VNC viewer in turn, each round all of them.
void BM_ProductStreaming(benchmark::State& state)
{
    const bool vnc = Vnc().missing.empty();
    if (!vnc)
        std::fprintf(stderr, "bench_product: the VNC leg is skipped: %s not found (apt-get install x11vnc "
                             "tigervnc-viewer)\n", Vnc().missing.c_str());
    for (auto _ : state) {
        std::vector<StreamFigures> product, standin, viewer;
        std::vector<double> ratios, xRatios, vncRatios, standinVncRatios;
        for (int round = 0; round < kRounds; ++round) {
            product.push_back(Stream(Kind::Product));
            standin.push_back(Stream(Kind::Standin));
            if (vnc)
                viewer.push_back(Stream(Kind::Vnc));
            for (const std::vector<StreamFigures>* runs : {&product, &standin, &viewer}) {
                if (!runs->empty() && !runs->back().error.empty()) {
                    state.SkipWithError(runs->back().error.c_str());
                    return;
                }
            }
            ratios.push_back(product.back().clientMsPerFrame / standin.back().clientMsPerFrame);
            xRatios.push_back(product.back().xMsPerFrame / standin.back().xMsPerFrame);
            if (vnc) {
                vncRatios.push_back(product.back().clientMsPerFrame / viewer.back().clientMsPerFrame);
                standinVncRatios.push_back(standin.back().clientMsPerFrame / viewer.back().clientMsPerFrame);
            }
        }
        state.SetIterationTime((vnc ? 3.0 : 2.0) * kRounds * kStreamFrames / 30);
        // The medians of the rounds; the viewer's when it ran.
        struct Counter {
            const char* name;
            const std::vector<StreamFigures>* runs;
            double StreamFigures::*field;
        };
        for (const Counter& counter : {
                 Counter{"product_client_ms_per_frame", &product, &StreamFigures::clientMsPerFrame},
                 Counter{"standin_client_ms_per_frame", &standin, &StreamFigures::clientMsPerFrame},
                 Counter{"standin_plugin_ms_per_frame", &standin, &StreamFigures::pluginMsPerFrame},
                 Counter{"product_client_wakeups_per_frame", &product, &StreamFigures::clientWakeupsPerFrame},
                 Counter{"standin_client_wakeups_per_frame", &standin, &StreamFigures::clientWakeupsPerFrame},
                 Counter{"product_x_ms_per_frame", &product, &StreamFigures::xMsPerFrame},
                 Counter{"standin_x_ms_per_frame", &standin, &StreamFigures::xMsPerFrame},
                 Counter{"host_ms_per_frame", &product, &StreamFigures::hostMsPerFrame},
                 Counter{"vnc_viewer_ms_per_frame", &viewer, &StreamFigures::clientMsPerFrame},
                 Counter{"vnc_viewer_wakeups_per_frame", &viewer, &StreamFigures::clientWakeupsPerFrame},
                 Counter{"vnc_x_ms_per_frame", &viewer, &StreamFigures::xMsPerFrame},
                 Counter{"x11vnc_ms_per_frame", &viewer, &StreamFigures::serverMsPerFrame},
                 Counter{"vnc_updates_per_frame", &viewer, &StreamFigures::updatesPerFrame},
             }) {
            std::vector<double> values;
            for (const StreamFigures& run : *counter.runs)
                values.push_back(run.*counter.field);
            if (!values.empty())
                state.counters[counter.name] = Median(values);
        }
        state.counters["x_standin"] = Median(ratios);
        state.counters["x_standin_xserver"] = Median(xRatios);
        if (!vnc) {
            state.SetLabel("no VNC leg: " + Vnc().missing + " not found");
            continue;
        }
        state.SetLabel("VNC viewer " + Vnc().viewer);
        state.counters["x_vnc_viewer"] = Median(vncRatios);
        state.counters["standin_x_vnc_viewer"] = Median(standinVncRatios);
    }
}

}  // namespace

BENCHMARK(BM_ProductIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ProductStreaming)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
