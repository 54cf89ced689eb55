// The session benchmark's runs: the stand-in against a DESKTOP stream of the test host,
// headless or embedded in the embed host on the benchmark's X server, with what the
// user gets (the stand-in's summary: frames echoed a second, frames shown by paints a
// second and paints a second) and what it
// cost (CPU of the stand-in and of the host from the moment the host's frames are ready
// until every frame is echoed).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/support/test_files.h"
#include "transport/testhost_fixture.h"
#include "xtcp/peer_process.h"

namespace bench {

// An X server of that screen ("WIDTHxHEIGHTxDEPTH") and its display (":N"), which is
// empty when it did not start.
struct XServer {
    std::unique_ptr<mmtest::PeerProcess> process;
    std::string display;
};

inline XServer StartXServer(const std::string& screen)
{
    XServer server;
    server.process = std::make_unique<mmtest::PeerProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    const std::string number = server.process->WaitForLine("", 20000);
    if (!number.empty())
        server.display = ":" + number;
    return server;
}

// The benchmark's X server of that screen, started on first use; its display is DISPLAY
// from then on. Null when it did not start. A program has one: the screen of the first
// call holds.
inline mmtest::PeerProcess* OwnDisplay(const std::string& screen)
{
    static const XServer server = StartXServer(screen);
    if (server.display.empty())
        return nullptr;
    setenv("DISPLAY", server.display.c_str(), 1);
    return server.process.get();
}

// The user has been here before: the connect options stored for the machine BENCH-PC in
// the registry under `home`, by the kmtool at `kmtool` (the product then shows no options
// page). certificateDigest: the digest of the certificate the page pins (it ends the
// options key's name), empty for none. False when kmtool failed.
inline bool StoreBenchConnectOptions(const std::string& kmtool, const std::string& home,
                                     const std::string& certificateDigest = "")
{
    for (const char* option : {"SendPrinter", "SendClipboard", "PrinterEnabled"}) {
        mmtest::PeerProcess set({kmtool, "reg", "--home", home, "set",
                                 "HKEY_CURRENT_USER\\Software\\Kestrelmoorworks\\Client\\Options\\BENCH-PC_" +
                                     certificateDigest,
                                 option, "dword", "1"});
        if (set.WaitExit(20000) != 0)
            return false;
    }
    return true;
}

// CPU seconds all threads of a process have run so far (the scheduler's nanoseconds, not
// the clock ticks of /proc/PID/stat); threads that have ended are not counted.
inline double ProcessCpuSeconds(pid_t pid)
{
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (schedstat >> ns)
            seconds += static_cast<double>(ns) * 1e-9;
    }
    return seconds;
}

// Context switches (each a wake-up of a thread) of all a process's threads so far.
inline long ProcessWakeups(pid_t pid)
{
    long total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0 ||
                line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    return total;
}

// Resident memory of a process in kB (VmRSS), 0 when unknown.
inline long RssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

struct StreamRun {
    std::string error;  // empty when the run worked
    unsigned long frames = 0;
    double echoedFps = 0;
    unsigned long painted = 0;  // frames shown by paints (see the stand-in's summary)
    double paintedFps = 0;
    unsigned long paints = 0;
    double paintsPerS = 0;
    double clientCpuMsPerFrame = 0;
    double hostCpuMsPerFrame = 0;
    double rssAboveBaselineMb = 0;
};

// One run of the stand-in against the host's `step` (a DESKTOP step): headless when
// `embedSize` is empty, else embedded in an embed host of that size ("1044x660") on the
// X server of DISPLAY.
inline StreamRun RunStream(const std::string& step, const std::string& standin, const std::string& embedhost,
                           const std::string& embedSize)
{
    StreamRun run;
    const bool embedded = !embedSize.empty();
    transport_test::TestHost host({"--plain", "--session-step", step, "--session-step", "CLOSE"});
    if (host.port() <= 0) {
        run.error = "the test host did not start";
        return run;
    }
    test_files::TempDir home("km-bench-session");
    std::vector<std::string> command = {"env", "HOME=" + home.path(), standin, "--host", "127.0.0.1", "--port",
                                        std::to_string(host.port()), "--sslok", "0", "--commv", "3", "--lifetime",
                                        "600"};
    std::unique_ptr<mmtest::PeerProcess> embed;
    if (embedded) {
        const size_t x = embedSize.find('x');
        embed = std::make_unique<mmtest::PeerProcess>(
            std::vector<std::string>{embedhost, "--width", embedSize.substr(0, x), "--height", embedSize.substr(x + 1)},
            true);
        const std::string socket = embed->WaitForLine("EMBEDHOST SOCKET ", 20000);
        if (socket.empty()) {
            run.error = "the embed host did not start";
            return run;
        }
        command.insert(command.end(), {"--embed", socket.substr(17)});
    } else {
        command.insert(command.end(), {"--screen-png", home.path() + "/screen.png"});
    }
    mmtest::PeerProcess client(command, true);
    if (host.Event("DESKTOP-START", 120000).empty()) {
        run.error = "the stream did not start";
        return run;
    }
    const double clientStart = ProcessCpuSeconds(client.pid());
    const double hostStart = ProcessCpuSeconds(host.pid());
    const long baseline = RssKb(client.pid());
    const std::string done = host.Event("DESKTOP", 600000);
    const double clientCpu = ProcessCpuSeconds(client.pid()) - clientStart;
    const double hostCpu = ProcessCpuSeconds(host.pid()) - hostStart;
    run.rssAboveBaselineMb = static_cast<double>(RssKb(client.pid()) - baseline) / 1024.0;
    if (done.compare(0, 4, "1 ok") != 0) {
        run.error = "the stream failed: " + done;
        return run;
    }
    if (embedded) {
        // The last frames' paints.
        usleep(300000);
        client.WriteLine("quit");
    }
    const std::string summary = client.WaitForLine("STANDIN screen frames=", 60000);
    double seconds = 0, paintSeconds = 0;
    unsigned long long bytes = 0;
    const int fields = std::sscanf(summary.c_str(),
                                   "STANDIN screen frames=%lu seconds=%lf fps=%lf bytes=%llu painted=%lu "
                                   "painted_seconds=%lf painted_fps=%lf paints=%lu paints_per_s=%lf",
                                   &run.frames, &seconds, &run.echoedFps, &bytes, &run.painted, &paintSeconds,
                                   &run.paintedFps, &run.paints, &run.paintsPerS);
    if (fields < 4 || (embedded && fields != 9) || run.frames == 0) {
        run.error = "no summary: " + summary;
        return run;
    }
    run.clientCpuMsPerFrame = 1000 * clientCpu / static_cast<double>(run.frames);
    run.hostCpuMsPerFrame = 1000 * hostCpu / static_cast<double>(run.frames);
    client.WaitExit(20000);
    if (embed)
        embed->WriteLine("quit");
    return run;
}

}  // namespace bench
