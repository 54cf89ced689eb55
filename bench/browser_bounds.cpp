// How long the plug-in keeps the browser's user waiting when a host or a page sends the
// worst it may: libkmctrl.so in the test browser (tools/embedhost) against the test host,
// on an X server of the benchmark's own. Throughout each run the browser is asked for its
// status line again and again (a main thread that is held cannot even read the request):
// slowest_status_ms is the slowest answer (target: under 1000 ms). At the end the page
// goes: npp_destroy_ms is NPP_Destroy's time on the browser's clock (target: under 2000 ms),
// and destroy_status_ms how long a status request sent right behind it waited for its
// answer.
// - page_texts: the page's msgversion, COPYRIGHT and PRODUCTNAME of 100 KB each;
// - host_message_ok, host_fail: the host's handshake lines of 64 KiB (the most a line may
//   hold) as a message and OK's second line, or as FAIL's;
// - on_the_fly: 100,000 distinct on-the-fly ids;
// - on_the_fly_flood, on_the_fly_flood_log: one on-the-fly item sent 100,000 times, its
//   label changing, with the debug log off and on (the log on costs the GUI thread only a
//   few lines a turn);
// - session_lists, session_lists_log: the host's terminal-session list sent 300 times in
//   one write, the log off and on;
// - console_switches: 300 switches of the console on, to 512 x 256 and off, in one write,
//   the page going as soon as the first is taken;
// - paused_host_input: the host stops reading (its flood of 201 packets fills the session's
//   RCTL ring with their echoes), then the user clicks 30 times and types 40 letters on the
//   picture; the page goes while the host still reads nothing.
// - paused_host_tls, paused_host_tls_full: over TLS, the host stops reading once the
//   session stands and the page goes: with the host's window open (the close alert fits),
//   and with it full behind the flood's echoes (the session's sending thread is held).
// - session_list_500, session_list_4096, session_list_4096_log, monitors_256: the host's
//   list of 500 terminal sessions (the most the toolbar keeps), of 4,096 (the most a host
//   may send; also with the debug log on) and of 256 monitors, then the host closes: slowest_before_close_ms is the slowest answer while the
//   list comes, slowest_after_close_ms that of the 3 s after, while the toolbar is rebuilt
//   with the list;
// - session_list_500_every_second: the 500 sessions sent ten times, a second apart, then
//   the host closes.
// - live_session: a session that stands, the host idle, when the page goes: NPP_Destroy
//   hands the connection to its closing thread and returns (target: well under 100 ms;
//   its median over the repetitions is the figure).
// The user has been here before: the connect options are stored for the machine (no
// options page). KM_BENCH_PLUGIN names another libkmctrl.so to load (an earlier build).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/cstring.h"
#include "base/utf8_text.h"
#include "session_runs.h"
#include "transport/cert_digest.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits that only a fault reaches: the run then reports an error.
constexpr int kGiveUpMs = 300000;

int ElapsedMs(Clock::time_point since)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

std::string PluginPath()
{
    const char* other = std::getenv("KM_BENCH_PLUGIN");
    return other && *other ? other : KMCTRL_PATH;
}

struct BoundsCase {
    std::vector<std::string> hostOptions;  // after --plain (or the TLS host's)
    std::vector<std::string> pageLines;    // further "param" lines
    std::string until;                     // the host's event line that ends the watch
    bool log = false;                      // the debug log on
    // What the user then does (xdotool's arguments after a move onto the plug-in area),
    // kFillMs after the host's event; the watch goes on for kInputWatchMs after it.
    std::string input = "";
    bool tls = false;   // the host speaks TLS, its certificate pinned by the page
    bool fill = false;  // the watch goes on for kFillMs after the host's event
    // The watch goes on this long after the host's event (after a host that closed: while
    // the toolbar is rebuilt); its slowest answer is told apart.
    int watchAfterMs = 0;
};

// How long the host's flood takes to fill the ring (the watch goes on meanwhile), and how
// long the watch goes on after the user's input.
constexpr int kFillMs = 3000;
constexpr int kInputWatchMs = 3000;

// The debug log's switch in the home: the plug-in reads it when it starts.
bool WriteLogSwitch(const std::string& home)
{
    std::error_code error;
    std::filesystem::create_directories(home + "/.zelvaro", error);
    return !error && std::ofstream(home + "/.zelvaro/enable_log").put('\n').good();
}

struct BoundsFigures {
    std::string error;
    int slowestStatusMs = 0;
    int asked = 0;
    int destroyMs = -1;
    int destroyStatusMs = -1;
    // With a watch after the host's event: the slowest answers before it and in it.
    int slowestBeforeMs = -1, slowestAfterMs = -1;
};

// The test browser on a page for the host, the connect options stored for its machine.
class Browser {
public:
    // kmcert: the host's certificate for a TLS session, else empty.
    Browser(int port, const std::vector<std::string>& pageLines, bool log, const std::string& kmcert)
        : m_home("km-bench-bounds")
    {
        const std::wstring wideCert(kmcert.begin(), kmcert.end());
        const std::string digest =
            kmcert.empty() ? std::string() : km::EncodeUtf8(CertificateDigestText(CString(wideCert.c_str())).GetString());
        if (!bench::StoreBenchConnectOptions(KMTOOL_PATH, m_home.path(), digest))
            m_error = "kmtool could not store the connect options";
        if (log && !WriteLogSwitch(m_home.path()))
            m_error = "the debug log's switch could not be written";
        const std::string page = m_home / "remote.page";
        std::ofstream file(page);
        file << "mime application/x-vornhex-kmremotecontrol\nurl https://127.0.0.1/bench/remote.html\n"
             << "size 640 480\nparam commv 3\nparam SessionID bench\n"
             << "param bughost 127.0.0.1\nparam bugport " << port << "\nparam machine BENCH-PC\n"
             << (kmcert.empty() ? "param sslok 0\n" : "param sslok 1\nparam kmcert " + kmcert + "\n");
        for (const std::string& line : pageLines)
            file << line << "\n";
        file.close();
        m_process = std::make_unique<mmtest::PeerProcess>(
            std::vector<std::string>{"env", "HOME=" + m_home.path(), EMBEDHOST_PATH, "--plugin", PluginPath(),
                                     "--page", page},
            true);
        if (m_error.empty() && m_process->WaitForLine("EMBEDHOST PLUG ADDED ", 60000).empty())
            m_error = "the test browser did not embed the plug-in";
    }
    ~Browser()
    {
        m_process->WriteLine("quit");
        m_process->WaitExit(20000);
    }

    const std::string& error() const { return m_error; }
    // The plug-in area's X window ("0x..."), or "" when the browser did not tell it.
    std::string Socket() const
    {
        const std::string prefix = "EMBEDHOST SOCKET ";
        for (const std::string& line : m_process->SeenLines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line.substr(prefix.size());
        return "";
    }

    // One status request: how long its answer took, or -1 when none came.
    int AskStatus()
    {
        const Clock::time_point start = Clock::now();
        m_process->WriteLine("status");
        return m_process->WaitForLine("EMBEDHOST STATUS", kGiveUpMs).empty() ? -1 : ElapsedMs(start);
    }
    // The page goes, a status request right behind it: NPP_Destroy's time by the browser's
    // clock, or -1; *statusMs: how long the request waited for its answer, or -1.
    int Destroy(int* statusMs)
    {
        const Clock::time_point start = Clock::now();
        m_process->WriteLine("destroy");
        m_process->WriteLine("status");
        const std::string line = m_process->WaitForLine("EMBEDHOST TOOK NPP_Destroy ", kGiveUpMs);
        *statusMs = m_process->WaitForLine("EMBEDHOST STATUS", kGiveUpMs).empty() ? -1 : ElapsedMs(start);
        int ms = -1;
        return line.empty() || std::sscanf(line.c_str(), "EMBEDHOST TOOK NPP_Destroy %d ms", &ms) != 1 ? -1 : ms;
    }

private:
    test_files::TempDir m_home;
    std::unique_ptr<mmtest::PeerProcess> m_process;
    std::string m_error;
};

BoundsFigures Run(const BoundsCase& boundsCase)
{
    BoundsFigures figures;
    if (!bench::OwnDisplay("1280x1024x24")) {
        figures.error = "Xvfb did not start";
        return figures;
    }
    std::vector<std::string> hostOptions = {"--lifetime", "900", "--io-timeout", "600"};
    if (!boundsCase.tls)
        hostOptions.insert(hostOptions.begin(), "--plain");
    hostOptions.insert(hostOptions.end(), boundsCase.hostOptions.begin(), boundsCase.hostOptions.end());
    transport_test::TestHost host(hostOptions);
    Browser browser(host.port(), boundsCase.pageLines, boundsCase.log, host.cert());
    if (!browser.error().empty()) {
        figures.error = browser.error();
        return figures;
    }
    const Clock::time_point start = Clock::now();
    const auto ask = [&] {
        const int ms = browser.AskStatus();
        if (ms < 0)
            figures.error = "the browser stopped answering";
        ++figures.asked;
        figures.slowestStatusMs = std::max(figures.slowestStatusMs, ms);
        return ms >= 0;
    };
    const auto askFor = [&](int ms) {
        for (const Clock::time_point from = Clock::now(); ElapsedMs(from) < ms;)
            if (!ask())
                return false;
        return true;
    };
    for (bool reached = false; !reached;) {
        if (!ask())
            return figures;
        reached = !host.Event(boundsCase.until, 20).empty();
        if (!reached && ElapsedMs(start) > kGiveUpMs) {
            figures.error = "the host never told " + boundsCase.until + " (it told";
            for (const char* event : {"SESSION", "HANDSHAKE", "REPLY", "SESSIONSTART", "CLOSED"})
                if (!host.SeenEvents(event).empty())
                    figures.error += std::string(" ") + event;
            figures.error += ")";
            return figures;
        }
    }
    if (boundsCase.fill && !askFor(kFillMs))
        return figures;
    if (boundsCase.watchAfterMs > 0) {
        figures.slowestBeforeMs = figures.slowestStatusMs;
        figures.slowestStatusMs = 0;
        if (!askFor(boundsCase.watchAfterMs))
            return figures;
        figures.slowestAfterMs = figures.slowestStatusMs;
        figures.slowestStatusMs = std::max(figures.slowestBeforeMs, figures.slowestAfterMs);
    }
    if (!boundsCase.input.empty()) {
        if (!askFor(kFillMs))
            return figures;
        const std::string socket = browser.Socket();
        if (socket.empty() || std::system(("xdotool mousemove --window " + socket + " 320 255 " + boundsCase.input +
                                           " >/dev/null 2>&1").c_str()) != 0) {
            figures.error = "xdotool failed";
            return figures;
        }
        if (!askFor(kInputWatchMs))
            return figures;
    }
    figures.destroyMs = browser.Destroy(&figures.destroyStatusMs);
    if (figures.destroyMs < 0)
        figures.error = "NPP_Destroy did not end";
    else if (figures.destroyStatusMs < 0)
        figures.error = "the browser stopped answering after NPP_Destroy";
    return figures;
}

void BM_BrowserBounds(benchmark::State& state, const BoundsCase& boundsCase)
{
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const BoundsFigures figures = Run(boundsCase);
        if (!figures.error.empty()) {
            state.SkipWithError(figures.error.c_str());
            return;
        }
        state.SetIterationTime(ElapsedMs(start) / 1000.0);
        state.counters["slowest_status_ms"] = figures.slowestStatusMs;
        state.counters["status_requests"] = figures.asked;
        state.counters["npp_destroy_ms"] = figures.destroyMs;
        state.counters["destroy_status_ms"] = figures.destroyStatusMs;
        if (figures.slowestAfterMs >= 0) {
            state.counters["slowest_before_close_ms"] = figures.slowestBeforeMs;
            state.counters["slowest_after_close_ms"] = figures.slowestAfterMs;
        }
    }
}

const std::string kHuge100KB(100000, 'W');
const std::string kHugeLine(65536, 'W');
const BoundsCase kOnTheFlyFlood{{"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                                 "ONTHEFLY id=1 ticked=1 changeable=1 label=x repeat=100000", "--session-step",
                                 "BARRIER timeout=300000"},
                                {},
                                "BARRIER"};
const BoundsCase kSessionLists{{"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                                "WTSINFO console=1 shown=2 list=1:alice:0,2:bob:4,3:carol:1 repeat=300",
                                "--session-step", "BARRIER timeout=300000"},
                               {},
                               "BARRIER"};

// The host holds its reading for good (the file never appears), with a small window so
// that its flood fills the client quickly.
const std::vector<std::string> kHeldHostFlood{
    "--rcvbuf", "4096", "--mss", "536", "--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
    "HOLD /nonexistent/km-bench-hold", "--session-step", "PACKET RCTL 201 repeat=200000 pack", "--session-step",
    "BARRIER timeout=600000"};
// A host's list step with `count` entries: terminal sessions "ID:userID:0" from id 1, or
// monitors "ID:MonitorID".
std::string ListStep(bool sessions, int count)
{
    std::string step = sessions ? "WTSINFO console=1 shown=2 list=" : "MONITORS shown=1 list=";
    for (int id = 1; id <= count; ++id)
        step += (id > 1 ? "," : "") + std::to_string(id) + (sessions ? ":user" : ":Monitor") + std::to_string(id) +
                (sessions ? ":0" : "");
    return step;
}

// The host sends its list `times` times, a second apart, and closes 2 s after the last; the
// watch goes on while the toolbar is rebuilt after the close.
constexpr int kAfterCloseWatchMs = 3000;
BoundsCase HostListThenClose(bool sessions, int count, int times = 1)
{
    BoundsCase boundsCase;
    boundsCase.hostOptions = {"--session-step", "DESKTOP 300x200x32 frames=1"};
    boundsCase.until = "CLOSED";
    for (int time = 0; time < times; ++time) {
        if (time > 0)
            boundsCase.hostOptions.insert(boundsCase.hostOptions.end(), {"--session-step", "SLEEP 1000"});
        boundsCase.hostOptions.insert(boundsCase.hostOptions.end(), {"--session-step", ListStep(sessions, count)});
    }
    // The last list is taken in before the close (the GUI thread's turn with it well before).
    boundsCase.hostOptions.insert(boundsCase.hostOptions.end(), {"--session-step", "BARRIER timeout=300000",
                                                                 "--session-step", "SLEEP 2000", "--session-step",
                                                                 "CLOSE"});
    boundsCase.watchAfterMs = kAfterCloseWatchMs;
    return boundsCase;
}

BoundsCase WithLog(BoundsCase boundsCase)
{
    boundsCase.log = true;
    return boundsCase;
}

}  // namespace

// The dialog logs the banner before the client connects; the host reading the session
// line ends the watch.
BENCHMARK_CAPTURE(BM_BrowserBounds, page_texts,
                  BoundsCase{{},
                             {"param msgversion " + kHuge100KB, "param COPYRIGHT " + kHuge100KB,
                              "param PRODUCTNAME " + kHuge100KB},
                             "SESSION"})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, host_message_ok,
                  BoundsCase{{"--reply", "MSG|" + kHugeLine + "|", "--reply", "OK|" + kHugeLine + "|",
                              "--session-step", "DESKTOP 300x200x32 frames=1"},
                             {},
                             "DESKTOP"})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, host_fail, BoundsCase{{"--reply", "FAIL|" + kHugeLine + "|"}, {}, "CLOSED"})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, on_the_fly,
                  BoundsCase{{"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                              "ONTHEFLY id=1 ticked=1 changeable=1", "--session-step", "ONTHEFLY id=100 count=100000",
                              "--session-step", "BARRIER timeout=300000"},
                             {},
                             "BARRIER"})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, on_the_fly_flood, kOnTheFlyFlood)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, on_the_fly_flood_log, WithLog(kOnTheFlyFlood))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, session_lists, kSessionLists)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, session_lists_log, WithLog(kSessionLists))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, paused_host_input,
                  BoundsCase{kHeldHostFlood, {}, "HOLD", false,
                             "click --repeat 30 --delay 1 1 type --delay 1 abcdefghijklmnopqrstuvwxyzabcdefghijklmn"})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
// Over TLS the page goes as soon as the host holds, or once the flood has filled its window.
BENCHMARK_CAPTURE(BM_BrowserBounds, paused_host_tls,
                  BoundsCase{{"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                              "HOLD /nonexistent/km-bench-hold"},
                             {},
                             "HOLD",
                             false,
                             "",
                             true})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, paused_host_tls_full, BoundsCase{kHeldHostFlood, {}, "HOLD", false, "", true, true})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, console_switches,
                  BoundsCase{{"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                              "CONSOLE switches=300 size=512x256"},
                             {},
                             "PACKET 1 RCTL 204"})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, session_list_500, HostListThenClose(true, 500))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, session_list_4096, HostListThenClose(true, 4096))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, session_list_4096_log, WithLog(HostListThenClose(true, 4096)))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, monitors_256, HostListThenClose(false, 256))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, session_list_500_every_second, HostListThenClose(true, 500, 10))
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_BrowserBounds, live_session,
                  BoundsCase{{"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                              "BARRIER timeout=300000"},
                             {},
                             "BARRIER"})
    ->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kSecond);
