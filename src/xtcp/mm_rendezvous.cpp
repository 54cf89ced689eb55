/*
 * Carries out one MM_open rendezvous. Run prepares the UDP socket: it finds the interface toward
 * the server, binds a port from the context's range, sets time-outs and sends MMCONNECT. It then
 * loops over NextTurn, which waits for one datagram, has CheckDatagram validate it and dispatches
 * it by type until a handler reports success or failure. The two roles part at MMACKOPEN: the
 * non-client side answers with MMSYNCADDR and reports to the server, while the client waits for
 * that MMSYNCADDR. Failures carry their code in error_ to Finish, which closes every socket;
 * Succeed hands out either the UDP socket or the TCP connection set up in mm_rendezvous_tcp.cpp.
 */
#include "xtcp/mm_rendezvous.h"

#include <arpa/inet.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/errors/last_error.h"
#include "platform/time/win_time.h"
#include "xtcp/mm_socket_util.h"

using namespace mmwire;

namespace {

// Used when the context's range is unset or inverted; BindLocalPort writes these back into the
// context.
constexpr WORD kDefaultPortLowest = 1024;
constexpr WORD kDefaultPortHighest = 65535;
// A send refused because of an earlier port-unreachable report is tried again at
// once; a bound keeps a persistent refusal from spinning.
constexpr int kSendRetries = 8;

}  // namespace

// mask_ is 0 for the client and kRoleMask otherwise; it is ORed into the type of every reply this
// side builds, so the server can tell the two sides apart.
MmRendezvous::MmRendezvous(MM_Context& ctx, bool isClient, const BYTE* sessionId, DWORD connectionId)
    : ctx_(ctx), isClient_(isClient), sessionId_(sessionId), connectionId_(connectionId),
      mask_(isClient ? 0 : kRoleMask)
{
}

// Releases only what Run did not hand out: Succeed sets the returned socket's member to
// INVALID_SOCKET before returning, so that socket is not closed here.
MmRendezvous::~MmRendezvous()
{
    CloseTcp();
    mmsock::Close(udp_);
}

DWORD MmRendezvous::Now() const
{
    return GetTickCount();
}

SOCKET MmRendezvous::Run(SOCKET sock, int* isTcp, sockaddr_in* peer, sockaddr_in* localPublic)
{
    // Only the log in Succeed depends on this; the outputs themselves are written through the
    // pointers.
    wantLocalPublic_ = localPublic != nullptr;
    const DWORD timeout = ctx_.timeoutMs ? ctx_.timeoutMs : kMmDefaultTimeoutMs;
    // 0 stands for "no deadline", so a sum that wraps to exactly 0 is moved to 1. Example: Now() =
    // 4294947296 plus 20000 wraps to 0 and becomes 1.
    deadline_ = Now() + timeout;
    if (deadline_ == 0)
        deadline_ = 1;

    // A caller's socket is adopted as udp_ before anything can fail, so Finish closes it too on
    // failure.
    if (!PrepareSocket(sock))
        return Finish(error_);
    for (;;) {
        switch (NextTurn()) {
        case Turn::Continue:
            break;
        case Turn::Success:
            return Succeed(isTcp, peer, localPublic);
        case Turn::Failure:
            return Finish(error_);
        }
    }
}

// Steps must run in this order: BindLocalPort binds to localAddress_ found by FindLocalAddress,
// and Register sends from the bound, time-limited socket.
bool MmRendezvous::PrepareSocket(SOCKET sock)
{
    if (sock == 0 || sock == INVALID_SOCKET) {
        udp_ = win_socket(AF_INET, SOCK_DGRAM, 0);
        if (udp_ == INVALID_SOCKET) {
            error_ = GetLastError();
            return false;
        }
    } else {
        udp_ = sock;
    }
    if (ctx_.serverAddress.sin_family != AF_INET) {
        // No successful MM_useServer: there is nowhere to register.
        error_ = WSAEDESTADDRREQ;
        return false;
    }
    if (!FindLocalAddress() || !BindLocalPort())
        return false;
    // The full bound applies to the MMCONNECT send; NextTurn later narrows the receive time-out to
    // what is left before the deadline.
    if (!SetTimeouts(udp_, ctx_.timeoutMs ? ctx_.timeoutMs : kMmDefaultTimeoutMs))
        return false;
    return Register();
}

bool MmRendezvous::FindLocalAddress()
{
    // A UDP connect only chooses the route and so the local interface; it sends nothing.
    SOCKET probe = win_socket(AF_INET, SOCK_DGRAM, 0);
    if (probe == INVALID_SOCKET) {
        error_ = GetLastError();
        return false;
    }
    ULONG nonBlocking = 1;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    const bool ok = win_ioctlsocket(probe, FIONBIO, &nonBlocking) == 0 &&
                    win_connect(probe, reinterpret_cast<const sockaddr*>(&ctx_.serverAddress),
                                sizeof(ctx_.serverAddress)) == 0 &&
                    win_getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    if (!ok)
        error_ = GetLastError();
    mmsock::Close(probe);
    if (ok)
        localAddress_ = local.sin_addr.s_addr;
    return ok;
}

bool MmRendezvous::BindLocalPort()
{
    // Any zero bound or an inverted pair falls back to 1024..65535 for this and later calls.
    if (ctx_.portLowest == 0 || ctx_.portHighest == 0 || ctx_.portLowest > ctx_.portHighest) {
        ctx_.portLowest = kDefaultPortLowest;
        ctx_.portHighest = kDefaultPortHighest;
    }
    const DWORD rangeSize = static_cast<DWORD>(ctx_.portHighest - ctx_.portLowest) + 1;
    // A stale or unset portNext starts at a tick-based point in the range. Example: range
    // 5000..5009 gives rangeSize 10, so Now() = 123457 starts at 5007.
    if (ctx_.portNext < ctx_.portLowest || ctx_.portNext > ctx_.portHighest)
        ctx_.portNext = static_cast<WORD>(ctx_.portLowest + Now() % rangeSize);

    // Each port in the range is tried at most once, cycling from the highest back to the lowest
    // (5009 to 5000). Only WSAEADDRINUSE moves on to the next port; any other bind error ends the
    // search.
    for (DWORD attempt = 0; attempt < rangeSize; ++attempt) {
        const WORD port = ctx_.portNext;
        // Advanced before binding, so the next call, on this context or after a failure, starts
        // past the port tried here.
        ctx_.portNext = port == ctx_.portHighest ? ctx_.portLowest : static_cast<WORD>(port + 1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = localAddress_;
        address.sin_port = htons(port);
        if (win_bind(udp_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            // Stored in network order, as Register and the MMCONNECT endpoint expect.
            localPort_ = address.sin_port;
            _NATUDPDebug("UDP socket bound to %s:%u.", mmsock::AddressText(localAddress_).c_str(),
                         static_cast<unsigned>(port));
            return true;
        }
        const DWORD code = GetLastError();
        if (code != WSAEADDRINUSE) {
            error_ = code;
            return false;
        }
    }
    error_ = WSAEADDRINUSE;
    return false;
}

bool MmRendezvous::SetTimeouts(SOCKET s, DWORD milliseconds)
{
    // A DWORD above INT_MAX would turn negative as an int, so it is clamped; 0 clears both
    // time-outs, as Succeed relies on.
    const int value = milliseconds > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
    if (win_setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) != 0 ||
        win_setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) != 0) {
        error_ = GetLastError();
        return false;
    }
    return true;
}

bool MmRendezvous::Register()
{
    BYTE datagram[kSizeRequest];
    Endpoint local;
    local.address = localAddress_;
    local.port = localPort_;
    const size_t size = BuildConnect(datagram, sessionId_, connectionId_, mask_, local);
    // MMCONNECT carries the session id, connection id, role mask and this side's private endpoint.
    if (!Send(datagram, size, ctx_.serverAddress)) {
        _NATUDPDebug("Failed to send MMCONNECT packet to VuvovEvazo server.");
        return false;
    }
    _NATUDPDebug("Sent MMCONNECT packet to VuvovEvazo server.");
    return true;
}

bool MmRendezvous::Send(const BYTE* data, size_t size, const sockaddr_in& to)
{
    // Up to kSendRetries + 1 sends in all (attempts 0 to 8); only WSAECONNRESET is retried.
    for (int attempt = 0;; ++attempt) {
        const int sent = win_sendto(udp_, data, static_cast<int>(size), 0, reinterpret_cast<const sockaddr*>(&to),
                                    sizeof(to));
        if (sent == static_cast<int>(size))
            return true;
        // A partial send of a datagram counts as a size failure rather than a success.
        if (sent >= 0) {
            error_ = WSAEMSGSIZE;
            return false;
        }
        error_ = GetLastError();
        if (error_ != WSAECONNRESET || attempt >= kSendRetries)
            return false;
    }
}

bool MmRendezvous::FromServer(const sockaddr_in& source) const
{
    // Address and port are both compared in network order; a datagram from the server's host on
    // another port does not count as from the server.
    return source.sin_family == AF_INET && source.sin_addr.s_addr == ctx_.serverAddress.sin_addr.s_addr &&
           source.sin_port == ctx_.serverAddress.sin_port;
}

MmRendezvous::Turn MmRendezvous::NextTurn()
{
    // While a TCP operation is pending, the wait is bounded by tcpDeadline_ in WaitWithTcp, and a
    // datagram is read only once poll reports the UDP socket readable.
    if (tcpOperation_ != TcpOperation::None) {
        bool udpReadable = false;
        const Turn turn = WaitWithTcp(&udpReadable);
        if (!udpReadable)
            return turn;
    } else if (deadline_) {
        // The signed difference survives tick wrap-around. Example: deadline_ 100 and Now()
        // 4294967200 leave 196 ms.
        const int32_t remaining = static_cast<int32_t>(deadline_ - Now());
        if (remaining <= 0)
            return Fail(WSAETIMEDOUT);
        // The receive time-out shrinks to the time left, so recvfrom cannot outlast the deadline;
        // a time-out there ends the rendezvous through Fail.
        if (!SetTimeouts(udp_, static_cast<DWORD>(remaining)))
            return Turn::Failure;
    }
    return ReadDatagram();
}

MmRendezvous::Turn MmRendezvous::ReadDatagram()
{
    BYTE data[kReceiveBufferSize];
    sockaddr_in source{};
    socklen_t sourceLength = sizeof(source);
    // MSG_TRUNC: the result is the datagram's real size, so an oversized one is seen.
    const int received = win_recvfrom(udp_, data, sizeof(data), MSG_TRUNC, reinterpret_cast<sockaddr*>(&source),
                                      &sourceLength);
    if (received < 0) {
        const DWORD code = GetLastError();
        if (code == WSAEMSGSIZE)
            return CountInvalid(code);
        // Before any valid datagram such a report is taken as fatal; afterwards it is skipped
        // without counting as invalid.
        if (code == WSAECONNRESET && sawValid_)
            return Turn::Continue;  // a port-unreachable report for an earlier send
        return Fail(code);
    }
    const size_t size = static_cast<size_t>(received);
    // With MSG_TRUNC, a received size above the buffer means the datagram was cut, and it is
    // refused as oversized.
    if (size > sizeof(data))
        return CountInvalid(WSAEMSGSIZE);

    const std::string from = mmsock::AddressText(source.sin_addr.s_addr);
    const int fromPort = ntohs(source.sin_port);
    Datagram datagram;
    const Check check =
        CheckDatagram(data, size, sessionId_, connectionId_, isClient_, FromServer(source), &datagram);
    switch (check.refusal) {
    case Refusal::None:
        break;
    case Refusal::SizeMismatch:
        _NATUDPDebug("Invalid packet from %s:%d (size mismatch)", from.c_str(), fromPort);
        return CountInvalid(check.error);
    case Refusal::IdMismatch:
        _NATUDPDebug("Invalid packet from %s:%d (SID/CID mismatch)", from.c_str(), fromPort);
        return CountInvalid(check.error);
    case Refusal::InvalidType:
        _NATUDPDebug("Invalid packet from %s:%d (invalid type: %u)", from.c_str(), fromPort,
                     static_cast<unsigned>(ReadU16LE(data + 2)));
        return CountInvalid(check.error);
    case Refusal::TypeSizeMismatch:
        _NATUDPDebug("Invalid packet from %s:%d (type: %u, size mismatch)", from.c_str(), fromPort,
                     static_cast<unsigned>(ReadU16LE(data + 2)));
        return CountInvalid(check.error);
    case Refusal::TooManyPorts:
        _NATUDPDebug("Invalid MMREQOPEN from %s:%d (too many ports)", from.c_str(), fromPort);
        return CountInvalid(check.error);
    case Refusal::SyncAddrToServerSide:
        _NATUDPDebug("SYNCADDR from %s:%d (invalid to the server side)", from.c_str(), fromPort);
        return CountInvalid(check.error);
    case Refusal::Reserved:
        return CountInvalid(check.error);
    case Refusal::ControlFromInvalidAddress:
        _NATUDPDebug("Control packet from invalid address %s:%d (type: %u)", from.c_str(), fromPort,
                     static_cast<unsigned>(ReadU16LE(data + 2)));
        return CountInvalid(check.error);
    }
    // From the first valid datagram on, WSAECONNRESET on receive is ignored rather than ending the
    // rendezvous.
    sawValid_ = true;
    return Handle(datagram, data, source);
}

MmRendezvous::Turn MmRendezvous::CountInvalid(DWORD code)
{
    SetLastError(code);
    // The 256th invalid datagram (count 256 > 255) ends the rendezvous; GetLastError holds the
    // last refusal's code until then.
    if (++invalidCount_ > kMaxInvalid)
        return Fail(MM_ERROR_TOO_MANY_INVALID);
    return Turn::Continue;
}

MmRendezvous::Turn MmRendezvous::Handle(const Datagram& datagram, const BYTE* data, const sockaddr_in& source)
{
    switch (datagram.type) {
    case MMABORT:
        // Finish then sends no MMRESULT, since the server itself ended the session.
        aborted_ = true;
        return Fail(MM_ERROR_CANCELLED);
    case MMREQOPEN:
    case MMREQOPENSEND:
        return HandleOpenRequest(datagram, data);
    case MMOPEN:
        return HandleOpen(data, source);
    case MMACKOPEN:
        return HandleAckOpen(datagram, data, source);
    case MMSYNCADDR:
        // Only reaches here in the client role: the non-client side saw our MMACKOPEN.
        peer_ = source;
        localPublic_.sin_family = AF_INET;
        localPublic_.sin_addr.s_addr = datagram.endpoint.address;
        localPublic_.sin_port = datagram.endpoint.port;
        return Turn::Success;
    case REQTCPLISTEN:
        return StartListen(datagram, data);
    case REQTCPCONN:
        return StartConnect(datagram, data);
    case TCPCANCEL:
        CloseTcp();
        return Turn::Continue;
    case REQANSTEST:
        return HandleTests(datagram, data);
    // Types CheckDatagram accepts but no case names here are ignored without counting as invalid.
    default:
        return Turn::Continue;
    }
}

MmRendezvous::Turn MmRendezvous::HandleOpenRequest(const Datagram& datagram, const BYTE* data)
{
    if (datagram.type == MMREQOPENSEND)
        _NATUDPDebug("Got MMREQOPENSEND (will roll over to MMREQOPEN)");
    _NATUDPDebug("Got MMREQOPEN");
    // From here on, any failure is reported to the server by Finish with an MMRESULT.
    begun_ = true;
    const std::string peerText = mmsock::AddressText(datagram.endpoint.address);
    BYTE open[kSizeBare];
    const size_t size = BuildBare(open, data, MMOPEN);
    // One MMOPEN goes to each of portCount ports derived by OpenPort from the peer's port (host
    // order), the step and the index; the first failed send ends the rendezvous.
    for (size_t i = 0; i < datagram.portCount; ++i) {
        const WORD port = OpenPort(ntohs(datagram.endpoint.port), datagram.portStep, i);
        const sockaddr_in target = mmsock::Address(datagram.endpoint.address, htons(port));
        if (!Send(open, size, target))
            return Turn::Failure;
        _NATUDPDebug("Sent MMOPEN to %s:%d", peerText.c_str(), static_cast<int>(port));
    }
    // MMREQOPENSEND also asks for confirmation: MMOPENSENT, marked with this side's role, goes to
    // the server once all MMOPENs are out.
    if (datagram.type == MMREQOPENSEND) {
        BYTE sent[kSizeBare];
        if (!Send(sent, BuildBare(sent, data, MMOPENSENT | mask_), ctx_.serverAddress))
            return Turn::Failure;
    }
    return Turn::Continue;
}

MmRendezvous::Turn MmRendezvous::HandleOpen(const BYTE* data, const sockaddr_in& source)
{
    _NATUDPDebug("Got MMOPEN");
    BYTE ack[kSizeAddress];
    // The MMACKOPEN carries the address and port this MMOPEN arrived from, so the peer learns how
    // this side sees it.
    const size_t size = BuildWithEndpoint(ack, data, MMACKOPEN, Endpoint{source.sin_addr.s_addr, source.sin_port});
    if (!Send(ack, size, source))
        return Turn::Failure;
    _NATUDPDebug("Sent MMACKOPEN to %s:%d", mmsock::AddressText(source.sin_addr.s_addr).c_str(),
                 static_cast<int>(ntohs(source.sin_port)));
    return Turn::Continue;
}

MmRendezvous::Turn MmRendezvous::HandleAckOpen(const Datagram& datagram, const BYTE* data, const sockaddr_in& source)
{
    _NATUDPDebug("Got MMACKOPEN");
    const Endpoint sourceEndpoint{source.sin_addr.s_addr, source.sin_port};
    const std::string sourceText = mmsock::AddressText(source.sin_addr.s_addr);
    const int sourcePort = ntohs(source.sin_port);
    BYTE reply[kSizeAddress];
    if (isClient_) {
        // The peer heard us: give the closing MMSYNCADDR time to arrive.
        if (deadline_) {
            // Extends only a deadline that exists, with the same wrap-to-0 correction as Run; the
            // client then waits for MMSYNCADDR.
            deadline_ += kAckOpenExtensionMs;
            if (deadline_ == 0)
                deadline_ = 1;
        }
        if (!Send(reply, BuildWithEndpoint(reply, data, MMACKOPEN, sourceEndpoint), source))
            return Turn::Failure;
        _NATUDPDebug("Sent (echoed) MMACKOPEN to %s:%d", sourceText.c_str(), sourcePort);
        return Turn::Continue;
    }
    // In the non-client role this MMACKOPEN closes the exchange: its source is the peer, and its
    // endpoint is this side's address as the peer saw it.
    peer_ = source;
    localPublic_.sin_family = AF_INET;
    localPublic_.sin_addr.s_addr = datagram.endpoint.address;
    localPublic_.sin_port = datagram.endpoint.port;
    if (!Send(reply, BuildWithEndpoint(reply, data, MMSYNCADDR, sourceEndpoint), source))
        return Turn::Failure;
    _NATUDPDebug("Sent MMSYNCADDR to %s:%d", sourceText.c_str(), sourcePort);
    BYTE result[kSizeAnswer];
    const size_t size = BuildResult(result, sessionId_, connectionId_, mask_, 0);
    // Its result is ignored, so a failed report cannot undo the success.
    Send(result, size, ctx_.serverAddress);  // the path is open whether or not the server hears it
    return Turn::Success;
}

MmRendezvous::Turn MmRendezvous::HandleTests(const Datagram& datagram, const BYTE* data)
{
    BYTE answer[kSizeBare];
    const size_t size = BuildBare(answer, data, ANSTEST | mask_);
    // Each test endpoint already holds its port in network order, so no conversion is done; the
    // first failed send ends the rendezvous.
    for (size_t i = 0; i < datagram.testCount; ++i) {
        const sockaddr_in target = mmsock::Address(datagram.tests[i].address, datagram.tests[i].port);
        if (!Send(answer, size, target))
            return Turn::Failure;
        _NATUDPDebug("Sent ANSTEST to %s:%d", mmsock::AddressText(target.sin_addr.s_addr).c_str(),
                     static_cast<int>(ntohs(target.sin_port)));
    }
    return Turn::Continue;
}

MmRendezvous::Turn MmRendezvous::Fail(DWORD code)
{
    error_ = code;
    return Turn::Failure;
}

SOCKET MmRendezvous::Succeed(int* isTcp, sockaddr_in* peer, sockaddr_in* localPublic)
{
    _NATUDPDebug("UDP port open to %s:%u", mmsock::AddressText(peer_.sin_addr.s_addr).c_str(),
                 static_cast<unsigned>(ntohs(peer_.sin_port)));
    if (localPublic)
        _NATUDPDebug("  Local public address is %s:%u", mmsock::AddressText(localPublic_.sin_addr.s_addr).c_str(),
                     static_cast<unsigned>(ntohs(localPublic_.sin_port)));
    // The listener is never handed out, whichever path won.
    mmsock::Close(listen_);
    SOCKET result;
    // tcpConnected_ is set only by TcpSucceeded, so the TCP socket is handed out only once its
    // connection is complete.
    if (tcpConnected_) {
        mmsock::Close(udp_);
        result = tcp_;
        tcp_ = INVALID_SOCKET;
    } else {
        // A connect still under way is never handed out: the UDP path won.
        mmsock::Close(tcp_);
        result = udp_;
        udp_ = INVALID_SOCKET;
        // Only the peer may feed the stream that will run on this socket.
        if (win_connect(result, reinterpret_cast<const sockaddr*>(&peer_), sizeof(peer_)) != 0) {
            error_ = GetLastError();
            // Handed back so that Finish can send MMRESULT through it and then close it.
            udp_ = result;
            return Finish(error_);
        }
    }
    // Clears the time-outs set during the rendezvous, as MM_open promises.
    if (!SetTimeouts(result, 0)) {
        mmsock::Close(result);
        return Finish(error_);
    }
    // The outputs are written only after every step has succeeded; on failure they are left
    // untouched.
    if (isTcp)
        *isTcp = tcpConnected_ ? 1 : 0;
    if (peer)
        *peer = peer_;
    if (localPublic)
        *localPublic = localPublic_;
    return result;
}

SOCKET MmRendezvous::Finish(DWORD code)
{
    _NATUDPDebug("Error: %u.", static_cast<unsigned>(code));
    // MMRESULT goes out only after MMREQOPEN started the exchange, never after MMABORT, and only
    // while the UDP socket remains open.
    if (begun_ && !aborted_ && udp_ != INVALID_SOCKET) {
        BYTE result[kSizeAnswer];
        // A code of 0 is replaced by a fixed nonzero code, so the server never reads a failure as
        // success.
        const size_t size = BuildResult(result, sessionId_, connectionId_, mask_, code ? code : 13);
        Send(result, size, ctx_.serverAddress);
    }
    CloseTcp();
    mmsock::Close(udp_);
    // Set last, after every close, so the caller sees this code in GetLastError.
    SetLastError(code);
    return INVALID_SOCKET;
}
