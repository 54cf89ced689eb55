// A minimal TLS client over one loopback TCP connection, for exercising the raw-SSL
// request against the test host: line reads and writes through OpenSSL, the session
// access the request needs, and a reconnect that exchanges close alerts and handshakes
// again on the same TCP stream (1 only when the host resumed the session). Test code:
// it checks no certificate, and every read is bounded by the descriptor's time-out.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "base/kmc_exception.h"
#include "platform/text/str_encode.h"
#include "transport/kmc_streams.h"
#include "transport/raw_ssl.h"

namespace transport_test {

class TlsTestClient : public CKMCInputStream, public CKMCOutputStream, public IRawSslAccess {
public:
    explicit TlsTestClient(int fd) : m_fd(fd), m_context(SSL_CTX_new(TLS_client_method()))
    {
        timeval bound{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
    }
    ~TlsTestClient() override
    {
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        SSL_CTX_free(m_context);
        if (m_fd >= 0)
            close(m_fd);
    }
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    bool Handshake(SSL_SESSION* session)
    {
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        if (session)
            SSL_set_session(m_ssl, session);
        return SSL_connect(m_ssl) == 1;
    }
    int handshakes() const { return m_handshakes; }

    // ---- IRawSslAccess ----
    ssl_session_st* SslGetSession() override { return m_ssl ? SSL_get1_session(m_ssl) : nullptr; }
    int SslSessionReused() override { return m_ssl && SSL_session_reused(m_ssl) ? 1 : 0; }
    int SslReconnect() override
    {
        SSL_SESSION* session = SslGetSession();
        if (!session)
            return 0;
        // Our close alert, then the host's answer.
        if (SSL_shutdown(m_ssl) == 0)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
        ++m_handshakes;
        const bool ok = Handshake(session) && SSL_session_reused(m_ssl);
        SSL_SESSION_free(session);
        return ok ? 1 : 0;
    }

    // ---- CKMCInputStream (lines only) ----
    unsigned char Read() override
    {
        unsigned char byte = 0;
        if (!m_ssl || SSL_read(m_ssl, &byte, 1) != 1)
            Fail();
        return byte;
    }
    int Read(unsigned char*, int) override { return Fail(); }
    int Read(unsigned char*, int, int) override { return Fail(); }
    int ReadInt() override { return Fail(); }
    short ReadShort() override { return static_cast<short>(Fail()); }
    LONGLONG ReadLong() override { return Fail(); }
    CString ReadIS() override
    {
        std::string bytes;
        for (;;) {
            const unsigned char byte = Read();
            if (CKMCException::GetException())
                return CString();
            if (byte == '\n')
                break;
            bytes += static_cast<char>(byte);
        }
        std::vector<wchar_t> text(bytes.size() + 1);
        size_t length = 0;
        StrDecodeUTF8(bytes.data(), bytes.size(), text.data(), text.size(), &length);
        return CString(text.data(), static_cast<int>(length));
    }
    int ReadISI() override { return Fail(); }

    // ---- CKMCOutputStream (text only) ----
    void Clear() override {}
    int Write(unsigned char) override { return Fail(); }
    int WriteShort(short) override { return Fail(); }
    int WriteInt(int) override { return Fail(); }
    int WriteLong(LONGLONG) override { return Fail(); }
    int Write(unsigned char*, int) override { return Fail(); }
    int WriteOS(CString text) override
    {
        std::vector<char> utf8(static_cast<size_t>(text.GetLength()) * kUtf8MaxBytesPerChar + 1);
        const size_t n = StrEncodeUTF8(text.GetString(), static_cast<size_t>(text.GetLength()), utf8.data(), utf8.size());
        if (!m_ssl || SSL_write(m_ssl, utf8.data(), static_cast<int>(n)) != static_cast<int>(n))
            Fail();
        return static_cast<int>(n);
    }

private:
    static int Fail()
    {
        CKMCException::SetException(new CKMCException(CString(L"Error occurred: TLS test client failed.")));
        return 0;
    }

    int m_fd;
    SSL_CTX* m_context;
    SSL* m_ssl = nullptr;
    int m_handshakes = 1;
};

}  // namespace transport_test
