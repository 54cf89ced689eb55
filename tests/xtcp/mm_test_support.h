// Loopback sockets, a thread that runs MM_open, a descriptor count and a log capture
// for the matchmaker client's tests.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/last_error.h"
#include "support/waits.h"
#include "platform/system/winlog.h"
#include "xtcp/mm_client.h"
#include "xtcp_test_bytes.h"

namespace mmtest {

// Builds an IPv4 endpoint from a host-order port and dotted text, converting the port to network
// order.
inline sockaddr_in Loopback(uint16_t port = 0, const char* address = "127.0.0.1")
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(address);
    return a;
}

// Only address and port are compared, so an endpoint read by getsockname equals one built by
// Loopback despite other fields.
inline bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Returns the bound local endpoint, or an all-zero one when getsockname fails.
inline sockaddr_in LocalOf(int fd)
{
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return a;
}

// A UDP socket on a loopback address: the test's mediator, peer or test target.
class UdpSocket {
public:
    explicit UdpSocket(const char* address = "127.0.0.1", uint16_t port = 0)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(port, address);
        // On a failed bind address_ stays zeroed, so port() returns 0. Callers such as
        // FreePortPair and the port-range tests rely on that to detect a port already in use.
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
            address_ = LocalOf(fd_);
    }
    ~UdpSocket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int fd() const { return fd_; }
    const sockaddr_in& address() const { return address_; }
    uint16_t port() const { return ntohs(address_.sin_port); }

    void SendTo(const Bytes& data, const sockaddr_in& to) const
    {
        sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // One datagram within the time, or false.
    bool Receive(Bytes* data, sockaddr_in* from = nullptr, int timeoutMs = km_test::kThreadWaitMs) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1)
            return false;
        // The buffer grows to 2048 bytes for recvfrom and then shrinks to the datagram's length; a
        // longer datagram is truncated.
        data->resize(2048);
        sockaddr_in source{};
        socklen_t length = sizeof(source);
        const ssize_t n = recvfrom(fd_, data->data(), data->size(), 0, reinterpret_cast<sockaddr*>(&source), &length);
        if (n < 0)
            return false;
        data->resize(static_cast<size_t>(n));
        if (from)
            *from = source;
        return true;
    }
    // The next datagram of a type, skipping others; false when none comes in time.
    bool ReceiveType(uint16_t type, Bytes* data, sockaddr_in* from = nullptr,
                     int timeoutMs = km_test::kThreadWaitMs) const
    {
        // One deadline covers all skipped datagrams: each Receive waits only for the time that is
        // left, so a flow of other types cannot extend the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Receive(data, from, static_cast<int>(left.count())))
                return false;
            // The type is the little-endian 16-bit field at offset 2, and datagrams shorter than 4
            // bytes are skipped.
            if (data->size() >= 4 && GetU16LE(*data, 2) == type)
                return true;
        }
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

// Open descriptors of this process.
inline int CountOpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    // Entries starting with '.' are skipped, and one is subtracted for the descriptor opendir
    // itself holds while reading.
    return count - 1;  // the directory's own descriptor
}

// MM_open on a thread of its own, as the connection context runs it.
class OpenRun {
public:
    // The lambda copies sid, because capturing a reference by copy copies the object, so the
    // caller's vector may go away first. The public fields are written on the thread and should be
    // read only after Join.
    OpenRun(MM_Context* ctx, const Bytes& sid, uint32_t cid, int isClient = 1, SOCKET sock = 0)
        : started_(std::chrono::steady_clock::now())
    {
        thread_ = std::thread([=, this] {
            result = MM_open(ctx, isClient, sock, reinterpret_cast<const char*>(sid.data()), cid, &isTcp, &peer,
                             &localPublic);
            error = result == INVALID_SOCKET ? GetLastError() : 0;
            elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              started_)
                            .count();
        });
    }
    // Joining first guarantees the thread is done with the fields. The returned socket is then
    // closed here, so tests need not close it, and a count taken after scope exit sees it gone.
    ~OpenRun()
    {
        Join();
        if (result != INVALID_SOCKET)
            close(result);
    }
    // Safe to call more than once; the destructor calls it again.
    void Join()
    {
        if (thread_.joinable())
            thread_.join();
    }

    SOCKET result = INVALID_SOCKET;
    DWORD error = 0;
    int isTcp = -1;
    sockaddr_in peer{};
    sockaddr_in localPublic{};
    long elapsedMs = 0;

private:
    std::chrono::steady_clock::time_point started_;
    std::thread thread_;
};

// Collects the emulation log's lines while alive.
class LogCapture {
public:
    // Registers itself as the log callback with itself as context, and unregisters on destruction.
    LogCapture() { winlog_setcallback(&LogCapture::Sink, this); }
    ~LogCapture() { winlog_setcallback(nullptr, nullptr); }
    bool Contains(const std::wstring& text) const
    {
        // The mutex matters because lines may arrive from the thread running MM_open while the
        // test reads them.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::wstring& line : lines_)
            if (line.find(text) != std::wstring::npos)
                return true;
        return false;
    }

private:
    static void Sink(void* context, WINLOG_LEVEL, const wchar_t* module, const wchar_t* text)
    {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        // Each line is stored as "module: text", so Contains can match on either part.
        self->lines_.push_back(std::wstring(module) + L": " + text);
    }
    mutable std::mutex mutex_;
    std::vector<std::wstring> lines_;
};

}  // namespace mmtest
