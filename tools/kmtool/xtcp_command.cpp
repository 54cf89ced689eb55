// kmtool xtcp connect|listen: one xtcp connection over a UDP socket of its own, carrying
// standard input to the peer and the peer's bytes to standard output. At the end of the
// input the sending side is shut down; the command ends once both the input has ended
// and the peer has closed (or the connection failed), with a graceful close.
//
//   kmtool xtcp connect --host H --port P [--timeout MS] [--stats]
//   kmtool xtcp listen --port P [--bind IP] [--timeout MS] [--stats]
//
// --timeout bounds each wait of the connection: its set-up, and the close's wait for the
// peer to take the last bytes (over a lossy path their retransmission can take long).
//
// --stats prints the stack's retransmission and recovery counters on standard error at
// the end, as one "XTCP STATS name=value ..." line, and how often it ran out of buffers.
//
// listen waits for the peer's first connection request (a datagram the stack takes, with
// a SYN) and takes the two ends of the connection from it (the peer's UDP source and the
// TCP destination it names); other datagrams before it are read away and reported.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/tcp/tcp_stat.h"

namespace {

constexpr char kUsage[] =
    "xtcp connect --host H --port P [--timeout MS] [--stats] | xtcp listen --port P [--bind IP] [--timeout MS] [--stats]";
constexpr int kChunk = 65536;
constexpr int kSendTimeoutMs = 60000;
constexpr int kReceiveWaitMs = 3600000;  // a receive ends early on data, the peer's close or a drop

struct Options {
    std::string verb;
    std::string host;
    std::string bind = "0.0.0.0";
    int port = -1;
    int timeoutMs = 20000;
    bool stats = false;  // counters and out-of-buffers events, reported at the end
};

std::atomic<long> g_outOfBuffers{0};

void CountOutOfBuffers(void*, const char* text)
{
    if (std::strstr(text, "out of buffers"))
        ++g_outOfBuffers;
}

bool ParseNumber(const char* text, long low, long high, long* out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool ParseOptions(std::span<char*> args, Options* o)
{
    if (args.empty())
        return false;
    o->verb = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string name = args[i];
        if (name == "--stats") {
            o->stats = true;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const char* value = args[++i];
        long number = 0;
        if (name == "--host") {
            o->host = value;
        } else if (name == "--bind") {
            o->bind = value;
        } else if (name == "--port" && ParseNumber(value, 1, 65535, &number)) {
            o->port = static_cast<int>(number);
        } else if (name == "--timeout" && ParseNumber(value, 0, 0x7FFFFFFF, &number)) {
            o->timeoutMs = static_cast<int>(number);
        } else {
            return false;
        }
    }
    return o->port > 0 && (o->verb == "listen" || (o->verb == "connect" && !o->host.empty()));
}

bool Resolve(const std::string& host, in_addr* out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// A UDP socket bound to address:port; -1 with a message on failure.
int BoundUdp(in_addr address, int port, sockaddr_in* bound)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = address;
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof(a);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        std::fprintf(stderr, "kmtool: UDP socket: %s\n", std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *bound = a;
    return fd;
}

// The local address the system would use toward remote.
bool LocalAddressToward(const sockaddr_in& remote, in_addr* out)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    if (fd >= 0)
        close(fd);
    *out = a.sin_addr;
    return ok;
}

// The handle, or 0 with the command's exit code in *exitCode.
int Connect(const Options& o, int* exitCode)
{
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(o.port));
    if (!Resolve(o.host, &remote.sin_addr)) {
        *exitCode = KmUsageError("cannot resolve " + o.host);
        return 0;
    }
    in_addr localAddress{};
    if (!LocalAddressToward(remote, &localAddress)) {
        std::fprintf(stderr, "kmtool: no route to %s\n", o.host.c_str());
        return 0;
    }
    sockaddr_in local{};
    const int fd = BoundUdp(localAddress, 0, &local);
    if (fd < 0)
        return 0;
    const int handle = xtcpConnect(static_cast<unsigned>(fd), &local, &remote, o.timeoutMs);
    if (handle <= 0)
        std::fprintf(stderr, "kmtool: xtcp connect failed (%d)\n", handle);
    return handle > 0 ? handle : 0;
}

int Listen(const Options& o, int* exitCode)
{
    in_addr address{};
    if (inet_pton(AF_INET, o.bind.c_str(), &address) != 1) {
        *exitCode = KmUsageError("--bind takes an IPv4 address");
        return 0;
    }
    sockaddr_in bound{};
    const int fd = BoundUdp(address, o.port, &bound);
    if (fd < 0)
        return 0;
    // The first opening segment (left in the socket for the stack) names both ends;
    // stray datagrams before it are read away, so that none of them becomes the peer.
    std::vector<unsigned char> datagram(65536);
    sockaddr_in source{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) {
            close(fd);
            std::fprintf(stderr, "kmtool: no xtcp connection request came\n");
            return 0;
        }
        socklen_t length = sizeof(source);
        const ssize_t n = recvfrom(fd, datagram.data(), datagram.size(), MSG_PEEK | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&source), &length);
        if (n >= 0 && n <= static_cast<ssize_t>(datagram.size()) &&
            xtcpIsOpeningSegment(datagram.data(), static_cast<int>(n)))
            break;
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &source.sin_addr, text, sizeof(text));
        std::fprintf(stderr, "kmtool: ignoring a datagram of %zd bytes from %s:%u (not a connection request)\n", n,
                     text, ntohs(source.sin_port));
        recv(fd, datagram.data(), 1, MSG_TRUNC);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    std::memcpy(&local.sin_addr.s_addr, datagram.data() + 16, 4);
    std::memcpy(&local.sin_port, datagram.data() + 22, 2);
    const int handle = xtcpListen(static_cast<unsigned>(fd), &local, &source, o.timeoutMs);
    if (handle <= 0)
        std::fprintf(stderr, "kmtool: xtcp listen failed (%d)\n", handle);
    return handle > 0 ? handle : 0;
}

// Standard input to the connection until its end (then the sending side is shut down),
// or until the stop descriptor (an eventfd) becomes readable. It sleeps until one of
// them has something: an idle connection wakes nobody.
void PumpInput(int handle, int stopFd)
{
    char chunk[kChunk];
    for (;;) {
        pollfd p[2] = {{0, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = poll(p, 2, -1);
        if (ready < 0 && errno != EINTR)
            break;
        if (p[1].revents)
            return;
        if (ready <= 0 || !p[0].revents)
            continue;
        const ssize_t n = read(0, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            xtcpShutdown(handle);
            return;
        }
        if (xtcpSend(handle, chunk, static_cast<int>(n), kSendTimeoutMs) != 0)
            return;
    }
}

void PrintStats()
{
    const xtcp::tcpstat_t& s = xtcp::tcpstat;
    std::fprintf(stderr,
                 "XTCP STATS sndpack=%u sndrexmitpack=%u rexmttimeo=%u sack_recovery_episode=%u "
                 "newreno_partialack=%u sndrexmitbad=%u rcvdupack=%u rcvoopack=%u rcvmemdrop=%u\n",
                 s.tcps_sndpack.load(), s.tcps_sndrexmitpack.load(), s.tcps_rexmttimeo.load(),
                 s.tcps_sack_recovery_episode.load(), s.tcps_newreno_partialack.load(), s.tcps_sndrexmitbad.load(),
                 s.tcps_rcvdupack.load(), s.tcps_rcvoopack.load(), s.tcps_rcvmemdrop.load());
}

int RunXtcp(std::span<char*> args)
{
    Options o;
    if (!ParseOptions(args, &o))
        return KmUsageError(std::string("usage: ") + kUsage);
    if (o.stats)
        xtcpSetDebugCB(CountOutOfBuffers, nullptr);
    if (!xtcpInit()) {
        std::fprintf(stderr, "kmtool: the xtcp stack did not start\n");
        return 1;
    }
    int exitCode = 1;
    const int handle = o.verb == "connect" ? Connect(o, &exitCode) : Listen(o, &exitCode);
    if (handle <= 0) {
        xtcpCleanup();
        return exitCode;
    }
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        std::fprintf(stderr, "kmtool: eventfd: %s\n", std::strerror(errno));
        xtcpClose(handle, 0);
        xtcpCleanup();
        return 1;
    }
    std::thread input(PumpInput, handle, stopFd);
    char chunk[kChunk];
    int result = 0;
    for (;;) {
        const int n = xtcpRecv(handle, chunk, sizeof(chunk), kReceiveWaitMs, 0);
        if (n == -2)
            continue;
        if (n <= 0) {
            result = n;
            break;
        }
        if (std::fwrite(chunk, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n) || std::fflush(stdout)) {
            result = -1;
            break;
        }
    }
    // After the peer's orderly close the rest of the input still goes out (a half-close);
    // after a failure, or when the stack dropped the connection (a receive that ends
    // with an error pending), the input stops.
    const int error = xtcpGetError(handle);
    if (result != 0 || error != 0) {
        const uint64_t one = 1;
        if (write(stopFd, &one, sizeof(one)) != sizeof(one))
            std::fprintf(stderr, "kmtool: cannot stop the input\n");
    }
    input.join();
    close(stopFd);
    xtcpClose(handle, o.timeoutMs);
    if (o.stats)
        PrintStats();
    xtcpCleanup();
    if (o.stats)
        std::fprintf(stderr, "kmtool: xtcp out of buffers: %ld\n", g_outOfBuffers.load());
    if (result < 0 || error) {
        std::fprintf(stderr, "kmtool: xtcp connection ended with %d (error %d)\n", result, error);
        return 1;
    }
    return 0;
}

const KmCommand kXtcp{"xtcp", kUsage, RunXtcp};

}  // namespace
