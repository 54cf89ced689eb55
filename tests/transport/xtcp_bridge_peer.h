// The far end of an xtcp connection for tests of what runs over it: `kmtool xtcp-bridge`
// in the host role over loopback UDP, whose byte stream comes to the test as one end of
// a socket pair. Stopping the bridge (SIGSTOP) makes a peer that acknowledges nothing;
// restarting it, a host that answers what comes next with a reset.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../xtcp/peer_process.h"
#include "support/waits.h"
#include "transport/kmc_socket.h"

namespace transport_test {

// A UDP socket bound on loopback (*fd; kept across exec when inherited) at port (network
// byte order; 0: a free one), its address.
inline sockaddr_in BindLoopbackUdp(int* fd, bool inherited, in_port_t port = 0)
{
    *fd = ::socket(AF_INET, SOCK_DGRAM | (inherited ? 0 : SOCK_CLOEXEC), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = port;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

inline std::string LoopbackEndpoint(const sockaddr_in& address)
{
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class XtcpBridgePeer {
public:
    XtcpBridgePeer() = default;
    ~XtcpBridgePeer()
    {
        // A stopped bridge would not hear its end.
        Continue();
        m_process.reset();
        if (m_stream >= 0)
            ::close(m_stream);
    }
    XtcpBridgePeer(const XtcpBridgePeer&) = delete;
    XtcpBridgePeer& operator=(const XtcpBridgePeer&) = delete;

    // Starts a bridge and makes socket a plain xtcp connection to it; true once the
    // bridge reports the connection.
    bool Connect(CKMCSocket& socket)
    {
        int streams[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, streams) != 0)
            return false;
        // Little room between the bridge and the test: the bridge's writes follow the
        // test's reads closely, as a host's reads follow its application's.
        const int room = 16 * 1024;
        ::setsockopt(streams[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        int bridgeUdp = -1, ourUdp = -1;
        m_bridgeAddress = BindLoopbackUdp(&bridgeUdp, true);
        m_ourAddress = BindLoopbackUdp(&ourUdp, false);
        Start(bridgeUdp, streams[1]);
        fcntl(streams[0], F_SETFD, FD_CLOEXEC);
        m_stream = streams[0];
        sockaddr_in remote = m_bridgeAddress;
        if (socket.CreateXTCP(ourUdp, &m_ourAddress, &remote, 0, nullptr, nullptr, nullptr) != 1)
            return false;
        return m_process->WaitForLine("XTCP-BRIDGE CONNECTED", mmtest::kPeerLineWaitMs) == "XTCP-BRIDGE CONNECTED";
    }
    // The host restarts: the bridge dies at once (a stopped one too), with not a segment
    // more, and a new one listens at the same address for a new connection, so that what
    // our side sends next on the old one is answered with a reset. The test's stream end
    // reads the old bridge's end. false when the address could not be taken again.
    bool Restart()
    {
        if (Pid() > 0)
            kill(Pid(), SIGKILL);
        m_process.reset();
        int streams[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, streams) != 0)
            return false;
        ::close(streams[0]);
        fcntl(streams[1], F_SETFD, 0);
        int bridgeUdp = -1;
        const sockaddr_in again = BindLoopbackUdp(&bridgeUdp, true, m_bridgeAddress.sin_port);
        if (again.sin_port != m_bridgeAddress.sin_port) {
            ::close(bridgeUdp);
            ::close(streams[1]);
            return false;
        }
        Start(bridgeUdp, streams[1]);
        return Pid() > 0;
    }
    // The test's end of the bridge's stream (owned by this object).
    int Stream() const { return m_stream; }
    // Hands the stream end over to the caller.
    int TakeStream()
    {
        const int stream = m_stream;
        m_stream = -1;
        return stream;
    }
    pid_t Pid() const { return m_process ? m_process->pid() : -1; }
    // The bridge acknowledges nothing from now on, until Continue: every thread of it has
    // stopped when this returns.
    void Stop()
    {
        if (Pid() <= 0)
            return;
        kill(Pid(), SIGSTOP);
        km_test::WaitUntil([this] { return AllThreadsStopped(); }, mmtest::kPeerLineWaitMs);
    }
    void Continue()
    {
        if (Pid() > 0)
            kill(Pid(), SIGCONT);
    }

private:
    // A bridge over the UDP descriptor and its end of the stream, both passed on (and
    // closed here).
    void Start(int udp, int stream)
    {
        m_process = std::make_unique<mmtest::PeerProcess>(std::vector<std::string>{
            KMTOOL_PATH, "xtcp-bridge", "--udp-fd", std::to_string(udp), "--stream-fd", std::to_string(stream),
            "--local", LoopbackEndpoint(m_bridgeAddress), "--remote", LoopbackEndpoint(m_ourAddress), "--timeout",
            std::to_string(km_test::kThreadWaitMs)});
        ::close(udp);
        ::close(stream);
    }

    bool AllThreadsStopped() const
    {
        const std::string tasks = "/proc/" + std::to_string(Pid()) + "/task";
        DIR* dir = opendir(tasks.c_str());
        if (!dir)
            return false;
        bool stopped = true;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            // "pid (name) S ...": the state follows the name's closing parenthesis.
            const size_t close = line.rfind(')');
            stopped = stopped && close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
        }
        closedir(dir);
        return stopped;
    }

    std::unique_ptr<mmtest::PeerProcess> m_process;
    int m_stream = -1;
    sockaddr_in m_bridgeAddress{};
    sockaddr_in m_ourAddress{};
};

}  // namespace transport_test
