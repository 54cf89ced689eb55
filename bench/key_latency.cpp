// Key latency: an XTest key event on the canvas of a running session until its 24-byte
// key packet is readable on the host's end of the loopback connection (target under
// 2 ms), timed in turn with its floor: 24 bytes written on one end of a loopback TCP
// pair until they are read at the other (one way, as the key goes). x_loopback is the
// key's time over the floor's (medians, wall clock).
//
// The session is the real client: the stand-in controller embedded (--embed) in the
// embed host's plug-in area on an X server of the benchmark's own, connected to this
// program, which plays the host (plain TCP, the handshake accepted, then the channel
// frames read; a keep-alive every few seconds so that the client keeps the session).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "interleaved.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "session/support/channel_wire.h"
#include "session/task/rc_packet.h"
#include "support/embed_host.h"
#include "support/xvfb_server.h"
#include "transport/loopback.h"

// After the project's headers: Xlib defines None, which names an enumerator there.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The host's end of the session: frames from the client, the key packets picked out.
class HostEnd {
public:
    explicit HostEnd(int fd) : m_fd(fd) {}
    ~HostEnd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Waits (at most timeoutMs) for the next key packet; false when none came.
    bool WaitForKey(int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (TakeKey())
                return true;
            KeepAlive();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0)
                continue;
            char bytes[4096];
            const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, 0);
            if (n <= 0)
                return false;
            m_stream.append(bytes, static_cast<size_t>(n));
        }
    }
    int fd() const { return m_fd; }

private:
    // True when a whole key packet was among the whole frames received.
    bool TakeKey()
    {
        bool found = false;
        while (!found && m_stream.size() >= 8) {
            const DWORD length = session_test::ReadU32(m_stream, 4);
            if (m_stream.size() < 8 + length)
                break;
            const DWORD tag = session_test::ReadU32(m_stream, 0);
            const std::string data = m_stream.substr(8, length);
            m_stream.erase(0, 8 + length);
            if (tag != kVChannelTagRCTL)
                continue;
            for (size_t at = 0; at + 8 <= data.size();) {
                const DWORD size = session_test::ReadU32(data, at + 4);
                if (size < 8)
                    break;
                found = found || session_test::ReadU32(data, at) == kPacketKEY;
                at += size;
            }
        }
        return found;
    }
    void KeepAlive()
    {
        if (Clock::now() - m_lastSent < std::chrono::seconds(5))
            return;
        transport_test::PeerWrite(m_fd, session_test::Frame(kVChannelTagControl,
                                                            session_test::Control(kVChannelKeepAlive, 8)));
        m_lastSent = Clock::now();
    }

    int m_fd;
    std::string m_stream;
    Clock::time_point m_lastSent = Clock::now();
};

// The embedded session, set up once for the whole run.
class EmbeddedSession {
public:
    EmbeddedSession() : m_home("km-bench-key-home"), m_embed(400, 300) { m_error = SetUp(); }
    ~EmbeddedSession()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_host.reset();
        if (m_standin > 0) {
            kill(m_standin, SIGTERM);
            waitpid(m_standin, nullptr, 0);
        }
    }
    EmbeddedSession(const EmbeddedSession&) = delete;
    EmbeddedSession& operator=(const EmbeddedSession&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    // The next key event through the X server, a press or a release by turns; true when
    // its packet reached the host. The turn outlives a benchmark run, since a press of
    // a key left down would only come through as the server's auto-repeat.
    bool NextKey()
    {
        m_keyDown = !m_keyDown;
        XTestFakeKeyEvent(m_display, m_keycode, m_keyDown ? True : False, 0);
        XFlush(m_display);
        return m_host->WaitForKey(2000);
    }

private:
    // The session up and a first key through; what failed, or "".
    std::string SetUp()
    {
        const unsigned long socket = m_embed.waitForSocket();
        const int listener = transport_test::ListenLoopback(1, &m_port);
        if (!socket || listener < 0)
            return "no embed host or no listener";
        const std::string command = "exec env HOME=" + ShellQuote(m_home.path()) + " " + ShellQuote(STANDIN_PATH) +
                                    " --embed " + std::to_string(socket) + " --host 127.0.0.1 --port " +
                                    std::to_string(m_port) + " --sslok 0 --commv 3 --lifetime 3600 >/dev/null 2>&1";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&m_standin, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return "the stand-in did not start";
        pollfd p{listener, POLLIN, 0};
        const int accepted = ::poll(&p, 1, 30000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        ::close(listener);
        if (accepted < 0)
            return "the stand-in did not connect";
        m_host = std::make_unique<HostEnd>(accepted);
        if (session_test::AnswerHandshake(accepted).empty())
            return "no handshake";
        if (m_embed.waitFor("EMBEDHOST PLUG ADDED ", 30000).empty())
            return "the plug-in area stayed empty";
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return "no display";
        m_keycode = XKeysymToKeycode(m_display, XK_a);
        // The pointer over the plug-in area, where the canvas takes the keyboard; the
        // first keys that arrive show that the canvas is there.
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(m_display, socket, DefaultRootWindow(m_display), 200, 150, &x, &y, &child);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        bool ready = false;
        while (!ready && Clock::now() < deadline) {
            XTestFakeMotionEvent(m_display, -1, x, y, 0);
            XTestFakeMotionEvent(m_display, -1, x + 1, y, 0);
            XTestFakeKeyEvent(m_display, m_keycode, True, 0);
            XTestFakeKeyEvent(m_display, m_keycode, False, 0);
            XFlush(m_display);
            ready = m_host->WaitForKey(2000);
        }
        if (!ready)
            return "no key packet reached the host";
        // The release's packet.
        m_host->WaitForKey(2000);
        return "";
    }

    km_test::XvfbServer m_xvfb;
    test_files::TempDir m_home;
    km_test::EmbedHost m_embed;
    int m_port = 0;
    pid_t m_standin = -1;
    std::unique_ptr<HostEnd> m_host;
    Display* m_display = nullptr;
    KeyCode m_keycode = 0;
    bool m_keyDown = false;
    std::string m_error;
};

EmbeddedSession& Session()
{
    static EmbeddedSession session;
    return session;
}

void BM_KeyEventToHost(benchmark::State& state)
{
    enum { kKey, kLoopback };
    EmbeddedSession& session = Session();
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    const transport_test::LoopbackPair pair = transport_test::MakeLoopbackPair();
    if (pair.client < 0 || pair.peer < 0) {
        state.SkipWithError("no loopback pair");
        return;
    }
    const std::string bytes(24, 'k');
    bench::Interleaved times(2, bench::Clock::Wall);
    for (auto _ : state) {
        bool arrived = false;
        state.SetIterationTime(times.Time(kKey, [&] { arrived = session.NextKey(); }));
        if (!arrived) {
            state.SkipWithError("a key packet did not arrive");
            break;
        }
        bool oneWay = false;
        times.Time(kLoopback, [&] {
            oneWay = transport_test::PeerWrite(pair.client, bytes) &&
                     transport_test::PeerRead(pair.peer, 24).size() == 24;
        });
        if (!oneWay) {
            state.SkipWithError("the loopback pair failed");
            break;
        }
    }
    ::close(pair.client);
    ::close(pair.peer);
    state.counters["key_us"] = times.Median(kKey) * 1e6;
    state.counters["loopback_one_way_us"] = times.Median(kLoopback) * 1e6;
    state.counters["x_loopback"] = times.Ratio(kKey, kLoopback);
}
BENCHMARK(BM_KeyEventToHost)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
