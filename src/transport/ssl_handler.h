// CSSLHandler: the SSL client side of one connection. It runs OpenSSL over the raw
// byte stream of its transport (ISSLTransport) through a BIO of our own type, pins the
// host's certificate byte for byte to the page's kmcert or cacert (or, when neither is
// given, verifies the chain against the system's trusted certificates and checks that
// the certificate names the host the caller asked for), resumes a session handed in,
// and reports the negotiated cipher and the certificate's names.
//
// Locking: every SSL call of one connection runs under m_lock, so a reader thread and
// a writer thread can share the connection. The BIO never waits: it serves bytes from
// an inbox and queues records in an outbox; waiting on the transport happens outside
// m_lock, by one reading thread and one flushing thread at a time. Lock order: the
// socket's receive lock, then its send lock, then m_lock (a leaf: nothing else is taken
// while it is held, except the transport's error and log calls, which take no socket
// lock).
#pragma once

#include <openssl/ssl.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "transport/ssl_transport.h"

class CKMContext;

class CSSLHandler {
public:
    // The bound on a handshake's waits for the host.
    static constexpr DWORD kHandshakeTimeoutMs = 20000;
    // The bound on a full close's wait for the host's close alert.
    static constexpr DWORD kCloseAlertTimeoutMs = 2000;

    // Reference-counted process set-up: the first call makes the system's SSL context.
    // Returns 1 when the context exists, 0 when it could not be made (the library
    // reports no entropy, or the context failed); the call is counted either way and a
    // later call tries again. Must be balanced by SSL_Cleanup.
    static int SSL_Init();
    // Does nothing at count 0; the last call frees the context (connections that still
    // exist keep their own reference to it).
    static void SSL_Cleanup();
    // Gives the session the session-id context of the system's SSL context (none is
    // set, so the session's becomes empty); nothing before SSL_Init.
    static void SetSessionContext(SSL_SESSION* session);
    // Hex text to bytes: fills buffer with size zeros, then writes one byte per pair of
    // digits, never past size bytes. -1 for a character that is not a hex digit or an
    // odd number of digits (the whole text is checked), else the bytes written.
    static int Str2Bin(const wchar_t* hex, unsigned char* buffer, DWORD size);
    // 1 when both lengths are equal and the bytes are equal.
    static int CompareCertificates(const unsigned char* a, DWORD aLength, const unsigned char* b, DWORD bLength);
    // The library's verification callback (public for the library's C interface).
    static int SSL_Verify_Callback(int preverifyOk, X509_STORE_CTX* store);

    explicit CSSLHandler(CKMContext* context);
    ~CSSLHandler();
    CSSLHandler(const CSSLHandler&) = delete;
    CSSLHandler& operator=(const CSSLHandler&) = delete;

    // Stores the expected certificates from their hex texts (DER). A text shorter than
    // two characters counts as not given. 0 when a text is not hex, with "Invalid
    // certificate received from the server" recorded on socket when one is given.
    int InitCertificates(const wchar_t* kmcert, const wchar_t* cacert, ISSLTransport* socket = nullptr);
    const unsigned char* GetKMCert(int* length) const;
    const unsigned char* GetCACert(int* length) const;

    // Runs the client handshake over the transport (which must outlive the handler's use
    // of it), resuming session when given. 1 on success; 0 on failure with the reason
    // recorded on the transport.
    int Create(ISSLTransport* socket, SSL_SESSION* session);
    // Records the text for a failed SSL call on the transport while the connection is
    // established; returns result unchanged. The error queue is read on the calling
    // thread, so call it right after the failed call (Read and Write do it themselves).
    int CheckSSL(int result, const wchar_t* place);
    int SessionReused();
    // The current session with a reference of the caller's (free with SSL_SESSION_free),
    // or null. Session tickets of TLS 1.3 that have already arrived are taken in first.
    SSL_SESSION* GetSession();
    // Full close, then a new handshake on the same transport offering the current
    // session: 1 only when that handshake succeeded and resumed it.
    int Reconnect();
    // Sends the close alert; with full set also waits (at most kCloseAlertTimeoutMs) for
    // the host's and leaves the established state.
    void Close(int full);
    // For a thread that must not wait on the host (the GUI thread): sends the close alert
    // only as far as the transport takes it at once (left to the thread already sending, if
    // any), never waits for the host's alert, and leaves the established state.
    void CloseWithoutWaiting();
    // Leaves the established state at once: nothing more is sent or reported, and a
    // thread waiting inside the handler is released.
    void Abort();
    // Moves the handler to another socket that carries the same byte stream (a takeover
    // adopting the connection); the buffered bytes stay.
    void SetTransport(ISSLTransport* socket);

    // The socket's reads and writes, checked (errors recorded, places "SSL_read",
    // "SSL_peek", "SSL_write"). timeoutMs bounds the waits on the transport.
    // > 0 bytes; 0 the host closed the SSL connection; kSslRawInterrupted when the
    // transport's reads were interrupted (nothing recorded); other < 0 failure.
    int Read(void* buffer, int size, DWORD timeoutMs);
    int Peek(void* buffer, int size, DWORD timeoutMs);
    // length when every byte was handed to the transport, else <= 0.
    int Write(const void* data, int length, DWORD timeoutMs);
    // Bytes waiting inside the handler: decoded ones when there are any, else received
    // ones not yet decoded (they need not make a whole record).
    int Pending();

    int IsEstablished();
    // 0 after the host's certificate failed the pin or the verification.
    int IsCertOK();

    CString GetKeyCipherName();
    CString GetDataCipherName();
    int GetKeyExchangeBits();
    int GetDataExchangeBits();
    CString GetSubjectName();
    CString GetIssuerName();

private:
    struct Deadline;
    using Lock = std::unique_lock<std::mutex>;

    // The BIO's operations, on the buffers (m_lock held by the SSL call's caller).
    friend struct SslBio;
    int BioRead(char* buffer, int size);
    int BioWrite(const char* data, int length);
    // The transport ended and every byte before the end was taken.
    bool BioAtEnd() const { return m_inEnded && m_inStart == m_in.size(); }

    // Runs one SSL call until it no longer waits for input, moving bytes between the
    // transport and the buffers outside the lock. Stores SSL_get_error in *error.
    template <class Call>
    int Drive(Lock& lock, const Deadline& deadline, int* error, Call call);
    // Sends the records queued so far. With waitForAll unset (a reader's alerts and
    // replies) they may be left to the thread already sending; a writer waits for that
    // thread and sends its own. false on failure or time-out.
    bool Flush(Lock& lock, const Deadline& deadline, bool waitForAll);
    // Takes more input from the transport, or waits for the thread reading it; false
    // when that wait timed out.
    bool Receive(Lock& lock, const Deadline& deadline);
    bool WaitForIo(Lock& lock, const Deadline& deadline);

    int CreateLocked(Lock& lock, ISSLTransport* socket, SSL_SESSION* session);
    void CloseLocked(Lock& lock, int full);
    int CheckSSLLocked(int result, int error, const wchar_t* place);
    // After a handshake, full or resumed: the pin, or the chain and host check.
    bool HostCertificateAccepted();
    // The host that the certificate must name without a pin; empty when none is known.
    std::string RequestedHost() const;
    bool SetHostCheck();
    bool NamesRequestedHost(X509* certificate) const;
    bool HasPin() const { return m_cbKMCert != 0 || m_cbCACert != 0; }
    bool MatchesPin(X509* certificate) const;
    void RecordCertificateError(const wchar_t* place);
    static CString ErrorTextFor(int result, int error);
    // The handshake failed because the host ended the stream (m_lock held; reads the
    // library's error queue without taking from it).
    bool HostClosedDuringHandshake() const;
    void SetError(const CString& text, const wchar_t* place);
    void Log(const wchar_t* format, ...);
    void ResetTransportState();
    CString NameOf(bool subject);

    CKMContext* m_pContext;
    std::unique_ptr<unsigned char[]> m_pbKMCert;
    DWORD m_cbKMCert = 0;
    std::unique_ptr<unsigned char[]> m_pbCACert;
    DWORD m_cbCACert = 0;

    // Guards everything below and every call on m_pSsl.
    std::mutex m_lock;
    std::condition_variable m_ioChanged;
    SSL* m_pSsl = nullptr;
    ISSLTransport* m_pSocket = nullptr;
    int m_bEstablished = 0;
    int m_bCertOK = 1;
    bool m_bAborted = false;

    // Bytes from the transport not yet taken by the library (from m_inStart on).
    std::vector<unsigned char> m_in;
    size_t m_inStart = 0;
    bool m_inEnded = false;   // the transport reported the end of the stream
    bool m_inFailed = false;  // the transport failed or timed out
    bool m_reading = false;   // a thread is waiting in RecvRaw
    bool m_readInterrupted = false;  // the transport's reads were interrupted (Read tells)
    // The reading thread's receive buffer, filled outside the lock while m_reading.
    std::vector<unsigned char> m_chunk;
    // Records made by the library, not yet handed to the transport.
    std::vector<unsigned char> m_out;
    uint64_t m_outQueued = 0;  // bytes ever queued
    uint64_t m_outSent = 0;    // bytes ever sent
    bool m_outFailed = false;
    bool m_flushing = false;  // a thread is waiting in SendRaw
    uint64_t m_flushTarget = 0;  // the sending thread sends up to here
};
