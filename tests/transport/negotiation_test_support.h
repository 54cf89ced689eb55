// Streams and actions for driving CNatNegotiation without a network: the remote end's
// bytes come from a memory block, the client's bytes are collected, and the actions
// record what the negotiation asked for. Shared by the unit tests and the fuzz target.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "platform/text/str_encode.h"
#include "transport/host_address.h"
#include "transport/data_input_stream.h"
#include "transport/negotiation.h"

namespace negotiation_test {

// The remote end's bytes. Like a socket whose peer has closed, a line or payload that
// the block cannot complete raises an error.
class HostBytes : public CKMCDataInputStream {
public:
    explicit HostBytes(const std::string& bytes) : m_bytes(bytes.begin(), bytes.end())
    {
        InitBuffer(m_bytes.data(), static_cast<int>(m_bytes.size()));
    }
    CString ReadIS() override
    {
        if (CKMCException::GetException())
            return CString();
        if (GetLength() == 0 || !std::memchr(m_bytes.data(), '\n', static_cast<size_t>(GetLength()))) {
            CKMCException::SetException(new CKMCException(CString(L"Error occurred: Connection closed.")));
            return CString();
        }
        return CKMCDataInputStream::ReadIS();
    }

private:
    std::vector<unsigned char> m_bytes;
};

// The client's bytes; sends fail (raising an error) once failAfter bytes went out.
class ClientBytes : public CKMCOutputStream {
public:
    std::string sent;
    size_t failAfter = static_cast<size_t>(-1);

    void Clear() override {}
    int Write(unsigned char byte) override { return Write(&byte, 1); }
    int WriteShort(short) override { return 2; }
    int WriteInt(int) override { return 4; }
    int WriteLong(LONGLONG) override { return 8; }
    int Write(unsigned char* data, int length) override
    {
        Append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        return length;
    }
    int WriteOS(CString text) override
    {
        std::vector<char> utf8(static_cast<size_t>(text.GetLength()) * kUtf8MaxBytesPerChar + 1);
        const size_t n = StrEncodeUTF8(text.GetString(), static_cast<size_t>(text.GetLength()), utf8.data(), utf8.size());
        Append(utf8.data(), n);
        return static_cast<int>(n);
    }

private:
    void Append(const char* data, size_t length)
    {
        if (sent.size() + length > failAfter) {
            CKMCException::SetException(new CKMCException(CString(L"Error occurred: Connection lost.")));
            return;
        }
        sent.append(data, length);
    }
};

inline std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Records every request as one text; the results are set by the test.
class RecordingActions : public INegotiationActions {
public:
    std::vector<std::string> calls;
    bool connectResult = false;
    bool listenResult = false;
    DWORD listenAddress = 0;
    WORD listenPort = 0;
    bool acceptResult = false;
    bool rendezvousResult = false;
    bool claimResult = true;
    // IsCancelled answers true from its (cancelAfterQueries + 1)-th query on (-1: never).
    int cancelAfterQueries = -1;
    int cancelQueries = 0;
    DWORD readTimeout = 0;

    void SetReadTimeout(DWORD milliseconds) override { readTimeout = milliseconds; }
    bool IsCancelled() override { return cancelAfterQueries >= 0 && cancelQueries++ >= cancelAfterQueries; }
    void ConnLog(const wchar_t* text) override { calls.push_back("log " + Narrow(text)); }
    void ConnErrorLog(const wchar_t* text) override { calls.push_back("error " + Narrow(text)); }
    CString GetMsg(int id) override { return id == 400 ? CString(L"Undecipherable data received.") : CString(); }
    void SetMatchmakerTimeout(int seconds) override { calls.push_back("mmtimeo " + std::to_string(seconds)); }
    void OfferSslSession(const unsigned char* der, size_t length, bool hasSenderTime, long long senderTime) override
    {
        calls.push_back("session " + std::string(reinterpret_cast<const char*>(der), length) +
                        (hasSenderTime ? " at " + std::to_string(senderTime) : " no time"));
    }
    bool ConnectOut(const TcpConnCommand& c) override
    {
        calls.push_back("connect " + DottedAddress(c.address) + ":" + std::to_string(c.port) + " within " +
                        std::to_string(c.timeoutSeconds));
        return connectResult;
    }
    bool StartListen(const TryListenCommand& c, DWORD* address, WORD* port) override
    {
        calls.push_back("listen towards " + DottedAddress(c.probeAddress) + " within " +
                        std::to_string(c.timeoutSeconds));
        *address = listenAddress;
        *port = listenPort;
        return listenResult;
    }
    bool AcceptListen(const TryListenCommand&) override
    {
        calls.push_back("accept");
        return acceptResult;
    }
    void StopListen() override { calls.push_back("stop listening"); }
    bool Rendezvous(int attempt) override
    {
        calls.push_back("rendezvous " + std::to_string(attempt));
        return rendezvousResult;
    }
    bool ClaimDirect() override
    {
        calls.push_back("claim");
        return claimResult;
    }
};

}  // namespace negotiation_test
