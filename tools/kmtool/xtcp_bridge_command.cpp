// kmtool xtcp-bridge: the host role of an xtcp connection over an inherited UDP socket
// (one a matchmaker rendezvous punched), its byte stream carried to and from an
// inherited stream descriptor. The test host runs it so that its TLS and line protocol
// reach a client over the punched path; both descriptors belong to the command.
//
//   kmtool xtcp-bridge --udp-fd N --stream-fd M --local IP:PORT --remote IP:PORT [--timeout MS]
//
// --local is this side's address as the peer sees it, --remote the peer's. Prints
// "XTCP-BRIDGE CONNECTED" once the connection stands; ends when both directions have
// ended (the stream's end is passed on as a FIN, the peer's FIN as the stream's end).
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "command.h"
#include "xtcp/stack/api/xtcp.h"

namespace {

constexpr char kUsage[] =
    "xtcp-bridge --udp-fd N --stream-fd M --local IP:PORT --remote IP:PORT [--timeout MS]";
constexpr int kChunk = 16384;
constexpr int kSendTimeoutMs = 30000;
constexpr int kCloseLingerMs = 3000;

bool ParseEndpoint(const std::string& text, sockaddr_in* out)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    char* end = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535)
        return false;
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, text.substr(0, colon).c_str(), &out->sin_addr) == 1;
}

// A whole number from 0 to high (a descriptor, a time-out in milliseconds).
bool ParseWhole(const char* text, long high, int* out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// The stream's bytes into the connection; its end becomes the connection's FIN.
void StreamToXtcp(int stream, int handle, std::atomic<bool>* stop)
{
    char chunk[kChunk];
    while (!stop->load()) {
        pollfd p{stream, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = read(stream, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || xtcpSend(handle, chunk, static_cast<int>(n), kSendTimeoutMs) != 0)
            break;
    }
    xtcpShutdown(handle);
}

// The connection's bytes into the stream until the peer's FIN; then the stream's
// sending side ends. Returns false when the connection failed.
bool XtcpToStream(int handle, int stream)
{
    char chunk[kChunk];
    for (;;) {
        const int n = xtcpRecv(handle, chunk, sizeof chunk, 1000, 0);
        if (n == -2)
            continue;
        if (n <= 0) {
            shutdown(stream, SHUT_WR);
            return n == 0;
        }
        for (int done = 0; done < n;) {
            const ssize_t w = write(stream, chunk + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += static_cast<int>(w);
        }
    }
}

int RunXtcpBridge(std::span<char*> args)
{
    int udp = -1, stream = -1, timeoutMs = 20000;
    sockaddr_in local{}, remote{};
    bool haveLocal = false, haveRemote = false;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::string name = args[i];
        const char* value = args[i + 1];
        bool ok;
        if (name == "--udp-fd")
            ok = ParseWhole(value, 65535, &udp);
        else if (name == "--stream-fd")
            ok = ParseWhole(value, 65535, &stream);
        else if (name == "--local")
            ok = haveLocal = ParseEndpoint(value, &local);
        else if (name == "--remote")
            ok = haveRemote = ParseEndpoint(value, &remote);
        else if (name == "--timeout")
            ok = ParseWhole(value, 0x7FFFFFFF, &timeoutMs);
        else
            ok = false;
        if (!ok)
            return KmUsageError(std::string("usage: ") + kUsage);
    }
    if (args.size() % 2 != 0 || udp < 0 || stream < 0 || !haveLocal || !haveRemote)
        return KmUsageError(std::string("usage: ") + kUsage);
    if (!xtcpInit()) {
        std::fprintf(stderr, "kmtool: the xtcp stack did not start\n");
        return 1;
    }
    // The stack owns the UDP descriptor from here on.
    const int handle = xtcpListen(static_cast<unsigned>(udp), &local, &remote, timeoutMs);
    if (handle <= 0) {
        std::fprintf(stderr, "kmtool: xtcp listen failed (%d)\n", handle);
        close(stream);
        xtcpCleanup();
        return 1;
    }
    std::printf("XTCP-BRIDGE CONNECTED\n");
    std::fflush(stdout);
    std::atomic<bool> stop{false};
    std::thread input(StreamToXtcp, stream, handle, &stop);
    const bool ok = XtcpToStream(handle, stream);
    // The stream's own end stops the other direction; a failed connection stops it here.
    if (!ok)
        stop.store(true);
    input.join();
    xtcpClose(handle, kCloseLingerMs);
    close(stream);
    xtcpCleanup();
    return ok ? 0 : 1;
}

const KmCommand kXtcpBridge{"xtcp-bridge", kUsage, RunXtcpBridge};

}  // namespace
