// The byte formats of the connection's negotiation lines: the requests the client
// builds and the fixed-size command payloads it receives from the remote end. Every
// multi-byte field is read explicitly in its stated byte order.
#pragma once

#include <cstddef>

#include "base/cstring.h"
#include "platform/system/win_types.h"

// The line-protocol keywords and fixed client lines.
inline constexpr wchar_t kOptionsAnswer[] = L"-METHODS:XTCPv1;\n-SYNC\n-DONE\n";
inline constexpr wchar_t kSyncLine[] = L"SYNC\n";
inline constexpr wchar_t kPongLine[] = L"PONG\n";
inline constexpr wchar_t kListenRefusal[] = L"FAIL\n";
// The only direct-path method this client speaks (compared without case).
inline constexpr wchar_t kMethodXtcp[] = L"XTCPv1";

// Sizes of the binary payloads that follow a command line.
inline constexpr size_t kTcpConnPayloadBytes = 10;
inline constexpr size_t kTryListenPayloadBytes = 8;
inline constexpr size_t kListenAnswerBytes = 9;
// The SSL session offered by "SSLSESSION" is accepted from 1 byte to 64 KiB.
inline constexpr long long kMaxOfferedSessionBytes = 64 * 1024;

// "TCPCONN": connect to address:port within timeoutSeconds.
struct TcpConnCommand {
    DWORD address = 0;         // IPv4, network byte order (as in sockaddr_in)
    WORD port = 0;             // host byte order
    DWORD timeoutSeconds = 0;
};

// "TRYLISTEN": listen on the interface that reaches probeAddress for timeoutSeconds.
struct TryListenCommand {
    DWORD timeoutSeconds = 0;
    DWORD probeAddress = 0;    // IPv4, network byte order
};

// The fields of the "NATUDP" request.
struct NatUdpRequest {
    CString sessionId;         // secret: never logged
    bool longForm = false;     // raw SSL was asked for: the raw-SSL reply lines go back
    CString rawSslReply1;
    CString rawSslReply2;
    DWORD connectionId = 0;
    DWORD localAddress = 0;    // IPv4 of the control link's local end, network byte order
};

// The whole request, at whatever length its fields need.
CString BuildNatUdpRequest(const NatUdpRequest& request);
// "SETCID <id>\n".
CString BuildSetCidLine(DWORD connectionId);
// "RAWSSLREQ\n<session id>\n".
CString BuildRawSslRequest(const CString& sessionId);
// "NATUDPTAKEOVER\n<session id>\n<id>\n".
CString BuildTakeoverRequest(const CString& sessionId, DWORD connectionId);

TcpConnCommand ParseTcpConn(const unsigned char (&payload)[kTcpConnPayloadBytes]);
TryListenCommand ParseTryListen(const unsigned char (&payload)[kTryListenPayloadBytes]);
// "OK\n", the address (network byte order) and the port (host order, sent big-endian).
void BuildListenAnswer(DWORD address, WORD port, unsigned char (&answer)[kListenAnswerBytes]);

// A decimal line of the remote end: optional blanks, an optional sign and digits up to
// the end of the line. False for anything else or a value outside [min, max].
bool ParseDecimalLine(const CString& line, long long min, long long max, long long* value);
// Whole-line comparison without regard to ASCII case.
bool EqualsNoCaseAscii(const CString& text, const wchar_t* expected);
