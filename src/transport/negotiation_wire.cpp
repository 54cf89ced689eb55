/*
 * Builds the client's negotiation text lines and packs or unpacks the fixed binary payloads that
 * CNatNegotiation sends or fills through ReadExact. Ports travel big-endian and time-outs
 * little-endian, while addresses are copied byte for byte so they stay in network order.
 * ParseDecimalLine and EqualsNoCaseAscii check the remote end's text lines.
 */
#include "transport/negotiation_wire.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "transport/host_address.h"

namespace {

CString Decimal(unsigned long long value)
{
    // 24 wide characters hold the 20 digits of the largest unsigned long long plus the terminator.
    wchar_t digits[24];
    std::swprintf(digits, sizeof digits / sizeof digits[0], L"%llu", value);
    return CString(digits);
}

}  // namespace

CString BuildNatUdpRequest(const NatUdpRequest& request)
{
    // Line order: NATUDP, the session id, the two raw-SSL replies only in long form, the decimal
    // connection id, the dotted local address, two empty lines, then OPTIONS.
    CString text(L"NATUDP\n");
    text += request.sessionId;
    text += L"\n";
    if (request.longForm) {
        text += request.rawSslReply1;
        text += L"\n";
        text += request.rawSslReply2;
        text += L"\n";
    }
    text += Decimal(request.connectionId);
    text += L"\n";
    text += CString(DottedAddress(request.localAddress).c_str());
    text += L"\n\n\nOPTIONS\n";
    return text;
}

CString BuildSetCidLine(DWORD connectionId)
{
    return CString(L"SETCID ") + Decimal(connectionId) + CString(L"\n");
}

CString BuildRawSslRequest(const CString& sessionId)
{
    return CString(L"RAWSSLREQ\n") + sessionId + CString(L"\n");
}

CString BuildTakeoverRequest(const CString& sessionId, DWORD connectionId)
{
    return CString(L"NATUDPTAKEOVER\n") + sessionId + CString(L"\n") + Decimal(connectionId) + CString(L"\n");
}

TcpConnCommand ParseTcpConn(const unsigned char (&payload)[kTcpConnPayloadBytes])
{
    TcpConnCommand command;
    std::memcpy(&command.address, payload, 4);  // stays in network byte order
    // Port high byte first: bytes 0x1F 0x90 at offsets 4 and 5 give 8080.
    command.port = static_cast<WORD>(payload[4] << 8 | payload[5]);
    // The time-out is little-endian, unlike the port: bytes 0x0A 00 00 00 at offsets 6 to 9 give
    // 10 seconds.
    command.timeoutSeconds = static_cast<DWORD>(payload[6]) | static_cast<DWORD>(payload[7]) << 8 |
                             static_cast<DWORD>(payload[8]) << 16 | static_cast<DWORD>(payload[9]) << 24;
    return command;
}

TryListenCommand ParseTryListen(const unsigned char (&payload)[kTryListenPayloadBytes])
{
    TryListenCommand command;
    command.timeoutSeconds = static_cast<DWORD>(payload[0]) | static_cast<DWORD>(payload[1]) << 8 |
                             static_cast<DWORD>(payload[2]) << 16 | static_cast<DWORD>(payload[3]) << 24;
    std::memcpy(&command.probeAddress, payload + 4, 4);
    return command;
}

void BuildListenAnswer(DWORD address, WORD port, unsigned char (&answer)[kListenAnswerBytes])
{
    answer[0] = 'O';
    answer[1] = 'K';
    answer[2] = '\n';
    std::memcpy(answer + 3, &address, 4);
    // High byte first, the reverse of the time-out order in the parsed payloads.
    answer[7] = static_cast<unsigned char>(port >> 8);
    answer[8] = static_cast<unsigned char>(port);
}

bool ParseDecimalLine(const CString& line, long long min, long long max, long long* value)
{
    const wchar_t* p = line;
    const wchar_t* const end = p + line.GetLength();
    while (p < end && (*p == L' ' || *p == L'\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == L'+' || *p == L'-'))
        negative = *p++ == L'-';
    if (p == end || *p < L'0' || *p > L'9')
        return false;
    // Magnitudes near 2^63 are out of every range asked for.
    long long magnitude = 0;
    for (; p < end && *p >= L'0' && *p <= L'9'; ++p) {
        // Stops before magnitude * 10 + 9 could pass INT64_MAX, so a value near 2^63 returns false
        // instead of overflowing.
        if (magnitude > (INT64_MAX - 9) / 10)
            return false;
        magnitude = magnitude * 10 + (*p - L'0');
    }
    // Leading blanks are skipped, but anything after the digits, trailing blanks included, rejects
    // the line.
    if (p != end)
        return false;
    const long long result = negative ? -magnitude : magnitude;
    if (result < min || result > max)
        return false;
    *value = result;
    return true;
}

bool EqualsNoCaseAscii(const CString& text, const wchar_t* expected)
{
    const size_t length = std::wcslen(expected);
    // Comparing lengths first keeps the loop from reading past the end of text.
    if (static_cast<size_t>(text.GetLength()) != length)
        return false;
    const wchar_t* a = text;
    for (; *expected; ++a, ++expected) {
        wchar_t x = *a, y = *expected;
        if (x >= L'a' && x <= L'z')
            x = static_cast<wchar_t>(x - L'a' + L'A');
        if (y >= L'a' && y <= L'z')
            y = static_cast<wchar_t>(y - L'a' + L'A');
        if (x != y)
            return false;
    }
    return true;
}
