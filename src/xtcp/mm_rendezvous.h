// One run of MM_open: the UDP socket, the deadlines, the count of invalid datagrams
// and the pending TCP operation. Lives on the calling thread's stack for one call.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "platform/net/win_socket.h"
#include "platform/system/win_types.h"
#include "xtcp/mm_client.h"
#include "xtcp/mm_wire.h"

class MmRendezvous {
public:
    MmRendezvous(MM_Context& ctx, bool isClient, const BYTE* sessionId, DWORD connectionId);
    ~MmRendezvous();
    MmRendezvous(const MmRendezvous&) = delete;
    MmRendezvous& operator=(const MmRendezvous&) = delete;

    // The whole rendezvous; see MM_open.
    SOCKET Run(SOCKET sock, int* isTcp, sockaddr_in* peer, sockaddr_in* localPublic);

    // More invalid datagrams than this end the rendezvous with error 4.
    static constexpr int kMaxInvalid = 255;
    // An MMACKOPEN received in the client role gives the exchange this much more time.
    static constexpr DWORD kAckOpenExtensionMs = 2000;

private:
    enum class Turn { Continue, Success, Failure };
    enum class TcpOperation { None, Listening, Connecting };

    // Set-up, steps 2 to 6; false when the rendezvous failed (error_ holds the code).
    bool PrepareSocket(SOCKET sock);
    bool FindLocalAddress();
    bool BindLocalPort();
    bool SetTimeouts(SOCKET s, DWORD milliseconds);
    bool Register();

    // One turn of the receive loop.
    Turn NextTurn();
    Turn ReadDatagram();
    Turn CountInvalid(DWORD code);
    Turn Handle(const mmwire::Datagram& datagram, const BYTE* data, const sockaddr_in& source);
    Turn HandleOpenRequest(const mmwire::Datagram& datagram, const BYTE* data);
    Turn HandleOpen(const BYTE* data, const sockaddr_in& source);
    Turn HandleAckOpen(const mmwire::Datagram& datagram, const BYTE* data, const sockaddr_in& source);
    Turn HandleTests(const mmwire::Datagram& datagram, const BYTE* data);

    // TCP operations (mm_rendezvous_tcp.cpp).
    Turn WaitWithTcp(bool* udpReadable);
    Turn StartListen(const mmwire::Datagram& datagram, const BYTE* data);
    Turn StartConnect(const mmwire::Datagram& datagram, const BYTE* data);
    Turn AcceptPeer();
    Turn ConnectFinished();
    Turn TcpSucceeded();
    Turn TcpFailure(DWORD code);
    void CloseTcp();

    // Sends one datagram from the UDP socket; false with the code in error_ on failure.
    bool Send(const BYTE* data, size_t size, const sockaddr_in& to);
    Turn Fail(DWORD code);
    SOCKET Succeed(int* isTcp, sockaddr_in* peer, sockaddr_in* localPublic);
    SOCKET Finish(DWORD code);
    bool FromServer(const sockaddr_in& source) const;
    DWORD Now() const;

    MM_Context& ctx_;
    const bool isClient_;
    const BYTE* sessionId_;
    const DWORD connectionId_;
    const WORD mask_;

    SOCKET udp_ = INVALID_SOCKET;
    in_addr_t localAddress_ = 0;  // the interface toward the server, network order
    in_port_t localPort_ = 0;
    DWORD deadline_ = 0;          // GetTickCount value; 0 = none
    int invalidCount_ = 0;
    bool sawValid_ = false;
    bool begun_ = false;          // a later failure is reported with MMRESULT
    bool aborted_ = false;        // MMABORT: no MMRESULT
    DWORD error_ = 0;
    sockaddr_in peer_{};
    sockaddr_in localPublic_{};
    bool wantLocalPublic_ = false;

    TcpOperation tcpOperation_ = TcpOperation::None;
    SOCKET listen_ = INVALID_SOCKET;
    SOCKET tcp_ = INVALID_SOCKET;
    bool tcpConnected_ = false;   // tcp_ is an established connection
    DWORD tcpDeadline_ = 0;
    in_addr_t tcpExpectedPeer_ = 0;
    BYTE tcpRequest_[mmwire::kHeaderSize] = {};  // header of the pending request
};
