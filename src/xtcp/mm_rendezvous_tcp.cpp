// The TCP operations a server may ask for in the middle of a rendezvous: listen for
// the peer, or connect to it. At most one runs at a time; it is watched together with
// the UDP socket until its own deadline.
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "platform/errors/last_error.h"
#include "xtcp/mm_rendezvous.h"
#include "xtcp/mm_socket_util.h"

using namespace mmwire;

MmRendezvous::Turn MmRendezvous::StartListen(const Datagram& datagram, const BYTE* data)
{
    if (tcpOperation_ != TcpOperation::None) {
        _NATUDPDebug("Received a REQTCPLISTEN packet, while other TCP operation is pending.");
        return Fail(MM_ERROR_INVALID_STATE);
    }
    tcpDeadline_ = Now() + datagram.wait;
    if (tcpDeadline_ == 0)
        tcpDeadline_ = 1;
    tcpExpectedPeer_ = datagram.endpoint.address;
    std::memcpy(tcpRequest_, data, kHeaderSize);

    // Bound to the interface toward the server; only the named peer is accepted later.
    sockaddr_in bound = mmsock::Address(localAddress_, datagram.endpoint.port);
    socklen_t length = sizeof(bound);
    ULONG nonBlocking = 1;
    listen_ = win_socket(AF_INET, SOCK_STREAM, 0);
    const bool ok = listen_ != INVALID_SOCKET &&
                    win_bind(listen_, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) == 0 &&
                    win_getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
                    win_ioctlsocket(listen_, FIONBIO, &nonBlocking) == 0 && win_listen(listen_, 1) == 0;
    // A failed listen is still answered, with port 0, and the rendezvous goes on over UDP with no
    // TCP operation pending.
    if (!ok)
        mmsock::Close(listen_);
    BYTE answer[kSizeAnswer];
    const size_t size = BuildListenAnswer(answer, data, mask_, ok ? bound.sin_port : 0);
    if (!Send(answer, size, ctx_.serverAddress))
        return Turn::Failure;
    if (ok)
        tcpOperation_ = TcpOperation::Listening;
    return Turn::Continue;
}

MmRendezvous::Turn MmRendezvous::StartConnect(const Datagram& datagram, const BYTE* data)
{
    if (tcpOperation_ != TcpOperation::None) {
        _NATUDPDebug("Received a REQTCPCONN packet, while other TCP operation is pending.");
        return Fail(MM_ERROR_INVALID_STATE);
    }
    tcpDeadline_ = Now() + datagram.wait;
    if (tcpDeadline_ == 0)
        tcpDeadline_ = 1;
    std::memcpy(tcpRequest_, data, kHeaderSize);
    // Set before the socket exists, so that TcpFailure already builds an ANSTCPCONN answer if
    // creation fails.
    tcpOperation_ = TcpOperation::Connecting;
    // peer_ is the connect target from here on; a later UDP success overwrites it.
    peer_ = mmsock::Address(datagram.endpoint.address, datagram.endpoint.port);

    ULONG nonBlocking = 1;
    tcp_ = win_socket(AF_INET, SOCK_STREAM, 0);
    if (tcp_ == INVALID_SOCKET || win_ioctlsocket(tcp_, FIONBIO, &nonBlocking) != 0)
        return TcpFailure(GetLastError());
    if (win_connect(tcp_, reinterpret_cast<const sockaddr*>(&peer_), sizeof(peer_)) == 0)
        return ConnectFinished();
    const DWORD code = GetLastError();
    // A connect in progress is finished in WaitWithTcp once the socket turns writable.
    if (code == WSAEWOULDBLOCK)
        return Turn::Continue;
    return TcpFailure(code);
}

MmRendezvous::Turn MmRendezvous::WaitWithTcp(bool* udpReadable)
{
    // poll rather than select: a browser process may well hold descriptors past 1023.
    for (;;) {
        // Same signed difference as NextTurn, so tick wrap-around is survived.
        const int32_t remaining = static_cast<int32_t>(tcpDeadline_ - Now());
        // A time-out is only a TCP failure: the server is answered and the UDP rendezvous
        // continues.
        if (remaining <= 0)
            return TcpFailure(WSAETIMEDOUT);
        pollfd watched[2] = {};
        watched[0].fd = udp_;
        watched[0].events = POLLIN;
        const bool listening = tcpOperation_ == TcpOperation::Listening;
        watched[1].fd = listening ? listen_ : tcp_;
        watched[1].events = listening ? POLLIN : POLLOUT;
        const int ready = poll(watched, 2, remaining);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno2WSA());
        }
        if (ready == 0)
            return TcpFailure(WSAETIMEDOUT);
        // The TCP socket is served first when both are ready; the UDP datagram is read on a later
        // turn.
        if (watched[1].revents)
            return listening ? AcceptPeer() : ConnectFinished();
        *udpReadable = true;
        return Turn::Continue;
    }
}

MmRendezvous::Turn MmRendezvous::AcceptPeer()
{
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    SOCKET accepted = win_accept(listen_, reinterpret_cast<sockaddr*>(&from), &length);
    if (accepted == INVALID_SOCKET)
        return TcpFailure(GetLastError());
    // Only the address is compared, not the port. A stranger's connection ends the whole
    // operation, since TcpFailure closes the listener as well.
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != tcpExpectedPeer_) {
        _NATUDPDebug("TCP connection from unexpected address %s:%d refused",
                     mmsock::AddressText(from.sin_addr.s_addr).c_str(), static_cast<int>(ntohs(from.sin_port)));
        mmsock::Close(accepted);
        return TcpFailure(WSAEADDRNOTAVAIL);
    }
    tcp_ = accepted;
    peer_ = from;
    return TcpSucceeded();
}

MmRendezvous::Turn MmRendezvous::ConnectFinished()
{
    // A refused connect shows as writable on Linux: the pending error tells.
    int pending = 0;
    socklen_t length = sizeof(pending);
    if (win_getsockopt(tcp_, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        return TcpFailure(GetLastError());
    // SO_ERROR is the outcome of the connect; it is passed through errno so errno2WSA maps it.
    if (pending != 0) {
        errno = pending;
        return TcpFailure(errno2WSA());
    }
    ULONG nonBlocking = 0;
    // Back to blocking before the socket may be handed out to the caller.
    if (win_ioctlsocket(tcp_, FIONBIO, &nonBlocking) != 0)
        return TcpFailure(GetLastError());
    return TcpSucceeded();
}

MmRendezvous::Turn MmRendezvous::TcpSucceeded()
{
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (win_getsockname(tcp_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return TcpFailure(GetLastError());
    // This is the local address of the TCP socket itself, which Succeed reports as localPublic.
    localPublic_ = local;
    const WORD type = (tcpOperation_ == TcpOperation::Listening ? ANSTCPACCEPT : ANSTCPCONN) | mask_;
    BYTE answer[kSizeAnswer];
    if (!Send(answer, BuildTcpAnswer(answer, tcpRequest_, type, true), ctx_.serverAddress))
        return Turn::Failure;
    tcpConnected_ = true;
    return Turn::Success;
}

MmRendezvous::Turn MmRendezvous::TcpFailure(DWORD code)
{
    _NATUDPDebug("TCP operation failed: %u", static_cast<unsigned>(code));
    // The type must be read before CloseTcp, which resets tcpOperation_ to None.
    const WORD type = (tcpOperation_ == TcpOperation::Listening ? ANSTCPACCEPT : ANSTCPCONN) | mask_;
    CloseTcp();
    BYTE answer[kSizeAnswer];
    if (!Send(answer, BuildTcpAnswer(answer, tcpRequest_, type, false), ctx_.serverAddress))
        return Turn::Failure;
    // Continue: the UDP rendezvous goes on and the server may ask for another TCP operation.
    return Turn::Continue;
}

void MmRendezvous::CloseTcp()
{
    mmsock::Close(listen_);
    mmsock::Close(tcp_);
    // Clearing the state lets a later REQTCPLISTEN or REQTCPCONN start again.
    tcpOperation_ = TcpOperation::None;
    tcpConnected_ = false;
}
