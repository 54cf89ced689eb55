// The connection side of CSSLHandler: handshake, reads and writes, close, and the
// movement of bytes between the library's BIO buffers and the transport.
#include "transport/ssl_handler.h"

#include <openssl/err.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/time/monotonic_time.h"
#include "transport/ssl_library.h"

namespace {

// One read from the transport: a whole record of the largest size fits.
constexpr DWORD kReceiveChunk = 16 * 1024 + 512;

constexpr wchar_t kClosedDuringHandshake[] = L"The server closed the connection during the SSL handshake.";

}  // namespace

struct CSSLHandler::Deadline {
    explicit Deadline(DWORD timeoutMs)
        : forever(timeoutMs == kSslWaitForever), at(MonotonicMilliseconds() + timeoutMs)
    {
    }
    // Milliseconds left (0 once passed), or kSslWaitForever.
    DWORD Remaining() const
    {
        if (forever)
            return kSslWaitForever;
        const uint64_t now = MonotonicMilliseconds();
        return now >= at ? 0 : static_cast<DWORD>(std::min<uint64_t>(at - now, kSslWaitForever - 1));
    }

    bool forever;
    uint64_t at;
};

CSSLHandler::CSSLHandler(CKMContext* context) : m_pContext(context) {}

CSSLHandler::~CSSLHandler()
{
    Close(1);
    Lock lock(m_lock);
    if (m_pSsl) {
        SSL_free(m_pSsl);
        m_pSsl = nullptr;
    }
}

// ---- BIO buffers (m_lock held by the thread inside the SSL call) ----

int CSSLHandler::BioRead(char* buffer, int size)
{
    const size_t waiting = m_in.size() - m_inStart;
    if (waiting > 0) {
        const size_t n = std::min(waiting, static_cast<size_t>(size));
        std::memcpy(buffer, m_in.data() + m_inStart, n);
        m_inStart += n;
        if (m_inStart == m_in.size()) {
            m_in.clear();
            m_inStart = 0;
        }
        return static_cast<int>(n);
    }
    if (m_inFailed || m_bAborted)
        return -1;
    if (m_inEnded)
        return 0;
    return -2;  // retry once the transport has more
}

int CSSLHandler::BioWrite(const char* data, int length)
{
    if (m_outFailed || m_bAborted)
        return -1;
    m_out.insert(m_out.end(), data, data + length);
    m_outQueued += static_cast<uint64_t>(length);
    return length;
}

// ---- moving bytes (called with m_lock held; released while waiting) ----

bool CSSLHandler::WaitForIo(Lock& lock, const Deadline& deadline)
{
    const DWORD remaining = deadline.Remaining();
    if (remaining == kSslWaitForever) {
        m_ioChanged.wait(lock);
        return true;
    }
    if (remaining == 0)
        return false;
    return m_ioChanged.wait_for(lock, std::chrono::milliseconds(remaining)) == std::cv_status::no_timeout;
}

bool CSSLHandler::Flush(Lock& lock, const Deadline& deadline, bool waitForAll)
{
    const uint64_t target = m_outQueued;
    for (;;) {
        if (m_outSent >= target)
            return true;
        if (m_outFailed || m_bAborted)
            return false;
        if (m_flushing) {
            // A reader's few bytes ride along with the thread that is sending; a writer
            // waits and sends its own, so a reader never has to push a writer's data.
            if (!waitForAll) {
                m_flushTarget = std::max(m_flushTarget, target);
                return true;
            }
            if (!WaitForIo(lock, deadline))
                return false;
            continue;
        }
        m_flushing = true;
        m_flushTarget = target;
        while (m_outSent < m_flushTarget && !m_outFailed && !m_bAborted) {
            // m_out holds exactly the bytes from m_outSent on.
            const size_t count = std::min<uint64_t>(m_flushTarget - m_outSent, m_out.size());
            std::vector<unsigned char> chunk;
            if (count == m_out.size()) {
                chunk.swap(m_out);
            } else {
                chunk.assign(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(count));
                m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(count));
            }
            ISSLTransport* socket = m_pSocket;
            lock.unlock();
            const int sent =
                socket ? socket->SendRaw(chunk.data(), static_cast<DWORD>(chunk.size()), deadline.Remaining()) : -1;
            lock.lock();
            if (sent < 0 || static_cast<size_t>(sent) != chunk.size())
                m_outFailed = true;
            else
                m_outSent += chunk.size();
        }
        m_flushing = false;
        m_ioChanged.notify_all();
    }
}

bool CSSLHandler::Receive(Lock& lock, const Deadline& deadline)
{
    if (m_inStart < m_in.size() || m_inEnded || m_inFailed || m_bAborted)
        return true;  // the library has something to see already
    if (m_reading)
        return WaitForIo(lock, deadline);
    m_reading = true;
    ISSLTransport* socket = m_pSocket;
    if (m_chunk.size() != kReceiveChunk)
        m_chunk.resize(kReceiveChunk);
    unsigned char* chunk = m_chunk.data();
    lock.unlock();
    const int n = socket ? socket->RecvRaw(chunk, kReceiveChunk, deadline.Remaining()) : -1;
    lock.lock();
    m_reading = false;
    if (n == kSslRawInterrupted) {
        // The reading side goes to another owner: the connection is not broken by it.
        m_readInterrupted = true;
        m_ioChanged.notify_all();
        return false;
    }
    if (n > 0)
        m_in.insert(m_in.end(), chunk, chunk + std::min<DWORD>(static_cast<DWORD>(n), kReceiveChunk));
    else if (n == 0)
        m_inEnded = true;
    else
        m_inFailed = true;
    m_ioChanged.notify_all();
    return true;
}

template <class Call>
int CSSLHandler::Drive(Lock& lock, const Deadline& deadline, int* error, Call call)
{
    for (;;) {
        if (!m_pSsl) {
            *error = SSL_ERROR_SSL;
            return -1;
        }
        ERR_clear_error();
        const int result = call(m_pSsl);
        const int e = SSL_get_error(m_pSsl, result);
        if (e != SSL_ERROR_WANT_READ) {
            *error = e;
            return result;
        }
        // The library waits for the host: what it wrote must go out first.
        if (!Flush(lock, deadline, false)) {
            *error = SSL_ERROR_SYSCALL;
            return -1;
        }
        if (!Receive(lock, deadline)) {
            *error = SSL_ERROR_WANT_READ;
            return -1;
        }
    }
}

void CSSLHandler::ResetTransportState()
{
    m_in.clear();
    m_inStart = 0;
    m_inEnded = m_inFailed = false;
    m_out.clear();
    m_outQueued = m_outSent = m_flushTarget = 0;
    m_outFailed = false;
    m_bAborted = false;
}

// ---- errors and log ----

void CSSLHandler::SetError(const CString& text, const wchar_t* place)
{
    if (m_pSocket && !text.IsEmpty())
        m_pSocket->SetErrorText(text, place);
}

void CSSLHandler::Log(const wchar_t* format, ...)
{
    if (!m_pSocket)
        return;
    va_list args;
    va_start(args, format);
    m_pSocket->LogVA(format, args);
    va_end(args);
}

CString CSSLHandler::ErrorTextFor(int result, int error)
{
    switch (error) {
    case SSL_ERROR_SSL:
    case SSL_ERROR_SYSCALL: {
        const unsigned long code = ERR_get_error();
        if (code != 0) {
            char text[256];
            ERR_error_string_n(code, text, sizeof text);
            return CString(text);
        }
        return CString(result == 0 ? L"unexpected EOF" : L"unknown internal error");
    }
    case SSL_ERROR_ZERO_RETURN:
        return CString(L"the connection was closed");
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
    case SSL_ERROR_WANT_X509_LOOKUP:
    case SSL_ERROR_WANT_CONNECT:
        return CString(L"unexpected async I/O");
    case SSL_ERROR_NONE:
        return CString();
    default:
        return CString(L"unexpected response from function");
    }
}

bool CSSLHandler::HostClosedDuringHandshake() const
{
    if (!BioAtEnd())
        return false;
    // An alert that came before the end is the better reason.
    const unsigned long code = ERR_peek_error();
    return code == 0 || ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

int CSSLHandler::CheckSSLLocked(int result, int error, const wchar_t* place)
{
    if (result > 0 || !m_bEstablished)
        return result;
    if (result >= 0 && (error == SSL_ERROR_NONE || error == SSL_ERROR_ZERO_RETURN)) {
        ERR_clear_error();
        return result;
    }
    SetError(ErrorTextFor(result, error), place);
    ERR_clear_error();
    return result;
}

int CSSLHandler::CheckSSL(int result, const wchar_t* place)
{
    Lock lock(m_lock);
    const int error = m_pSsl ? SSL_get_error(m_pSsl, result) : SSL_ERROR_SSL;
    return CheckSSLLocked(result, error, place);
}

// ---- handshake ----

int CSSLHandler::Create(ISSLTransport* socket, SSL_SESSION* session)
{
    Lock lock(m_lock);
    return CreateLocked(lock, socket, session);
}

int CSSLHandler::CreateLocked(Lock& lock, ISSLTransport* socket, SSL_SESSION* session)
{
    if (m_bEstablished)
        return 0;
    if (socket != m_pSocket || m_bAborted) {
        m_pSocket = socket;
        ResetTransportState();
    }
    m_bCertOK = 1;
    if (m_pSsl) {
        SSL_free(m_pSsl);
        m_pSsl = nullptr;
    }
    SSL_CTX* context = AcquireSslContext();
    if (!context)
        return 0;
    m_pSsl = SSL_new(context);
    SSL_CTX_free(context);
    if (!m_pSsl || SSL_clear(m_pSsl) != 1)
        return 0;
    if (session) {
        unsigned int idLength = 0;
        const unsigned char* id = SSL_SESSION_get0_id_context(session, &idLength);
        if (SSL_set_session_id_context(m_pSsl, id, idLength) != 1 || SSL_set_session(m_pSsl, session) != 1) {
            ERR_clear_error();
            return 0;
        }
    }
    if (socket) {
        const int noDelay = 1;
        socket->SetSockOpt(6, 1, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    }
    SSL_set_app_data(m_pSsl, this);
    BIO* bio = NewSslBio(this);
    if (!bio)
        return 0;
    SSL_set_bio(m_pSsl, bio, bio);
    SSL_set_connect_state(m_pSsl);
    if (!HasPin() && !SetHostCheck()) {
        m_bCertOK = 0;
        RecordCertificateError(L"SSL_do_handshake");
        return 0;
    }

    const Deadline deadline(kHandshakeTimeoutMs);
    int error = SSL_ERROR_NONE;
    const int result = Drive(lock, deadline, &error, [](SSL* ssl) { return SSL_do_handshake(ssl); });
    if (result <= 0) {
        // A rejected certificate was recorded by the verification already (first text
        // stays); a host that ended the stream gets its own text; otherwise the
        // library's reason tells the user why.
        SetError(HostClosedDuringHandshake() ? CString(kClosedDuringHandshake) : ErrorTextFor(result, error),
                 L"SSL_do_handshake");
        ERR_clear_error();
        Flush(lock, deadline, true);  // the alert, when the library made one
        return 0;
    }
    if (!HostCertificateAccepted()) {
        m_bCertOK = 0;
        RecordCertificateError(L"SSL_do_handshake");
        return 0;
    }
    if (!Flush(lock, deadline, true))
        return 0;
    m_bEstablished = 1;
    return 1;
}

int CSSLHandler::SessionReused()
{
    Lock lock(m_lock);
    return m_pSsl && SSL_session_reused(m_pSsl) ? 1 : 0;
}

SSL_SESSION* CSSLHandler::GetSession()
{
    Lock lock(m_lock);
    return m_pSsl ? SSL_get1_session(m_pSsl) : nullptr;
}

int CSSLHandler::Reconnect()
{
    Lock lock(m_lock);
    if (!m_pSsl)
        return 0;
    SSL_SESSION* session = SSL_get1_session(m_pSsl);
    if (!session)
        return 0;
    CloseLocked(lock, 1);
    const int created = CreateLocked(lock, m_pSocket, session);
    const int result = created && m_pSsl && SSL_session_reused(m_pSsl) ? 1 : 0;
    SSL_SESSION_free(session);
    return result;
}

// ---- close ----

void CSSLHandler::Close(int full)
{
    Lock lock(m_lock);
    CloseLocked(lock, full);
}

void CSSLHandler::CloseLocked(Lock& lock, int full)
{
    if (!m_bEstablished || !m_pSsl)
        return;
    SSL_set_read_ahead(m_pSsl, 0);
    const Deadline deadline(kCloseAlertTimeoutMs);
    ERR_clear_error();
    const int first = SSL_shutdown(m_pSsl);
    Flush(lock, deadline, true);
    if (full && first == 0) {
        // Wait for the host's close alert; data still on its way is dropped. A time-out
        // or a failed transport ends the wait.
        char scratch[4096];
        int error = SSL_ERROR_NONE;
        while (m_pSsl && !(SSL_get_shutdown(m_pSsl) & SSL_RECEIVED_SHUTDOWN)) {
            const int n = Drive(lock, deadline, &error,
                                [&scratch](SSL* ssl) { return SSL_read(ssl, scratch, sizeof scratch); });
            if (n <= 0)
                break;
        }
        if (m_pSsl && (SSL_get_shutdown(m_pSsl) & SSL_RECEIVED_SHUTDOWN))
            SSL_shutdown(m_pSsl);
    }
    ERR_clear_error();
    Log(L"SSL shut down%s.", full ? L" complete" : L"");
    if (full)
        m_bEstablished = 0;
}

void CSSLHandler::CloseWithoutWaiting()
{
    Lock lock(m_lock);
    if (!m_bEstablished || !m_pSsl)
        return;
    SSL_set_read_ahead(m_pSsl, 0);
    ERR_clear_error();
    // A close already under way on another thread has made the alert.
    if (!(SSL_get_shutdown(m_pSsl) & SSL_SENT_SHUTDOWN))
        SSL_shutdown(m_pSsl);
    ERR_clear_error();
    // No wait for the transport: what does not fit now is dropped with the connection, and
    // a thread already sending takes the alert along (the socket's close ends its wait).
    // TLS lets the side that closes leave without the peer's alert.
    const Deadline now(0);
    Flush(lock, now, false);
    const wchar_t* alert = m_outSent >= m_outQueued ? L"sent" : m_flushing ? L"left to the sending thread" : L"not sent";
    Log(L"SSL shut down without waiting for the host (close alert %s).", alert);
    m_bEstablished = 0;
}

void CSSLHandler::Abort()
{
    Lock lock(m_lock);
    m_bEstablished = 0;
    m_bAborted = true;
    m_ioChanged.notify_all();
}

void CSSLHandler::SetTransport(ISSLTransport* socket)
{
    Lock lock(m_lock);
    m_pSocket = socket;
}

// ---- reads and writes of the socket ----

int CSSLHandler::Read(void* buffer, int size, DWORD timeoutMs)
{
    Lock lock(m_lock);
    if (!buffer || size <= 0)
        return -1;
    const Deadline deadline(timeoutMs);
    int error = SSL_ERROR_NONE;
    int result = Drive(lock, deadline, &error, [&](SSL* ssl) { return SSL_read(ssl, buffer, size); });
    if (result <= 0 && std::exchange(m_readInterrupted, false))
        return kSslRawInterrupted;
    result = CheckSSLLocked(result, error, L"SSL_read");
    // Records made while reading (alerts, key updates) go out now, unless another
    // thread is sending already.
    Flush(lock, deadline, false);
    return result;
}

int CSSLHandler::Peek(void* buffer, int size, DWORD timeoutMs)
{
    Lock lock(m_lock);
    if (!buffer || size <= 0)
        return -1;
    const Deadline deadline(timeoutMs);
    int error = SSL_ERROR_NONE;
    int result = Drive(lock, deadline, &error, [&](SSL* ssl) { return SSL_peek(ssl, buffer, size); });
    result = CheckSSLLocked(result, error, L"SSL_peek");
    Flush(lock, deadline, false);
    return result;
}

int CSSLHandler::Write(const void* data, int length, DWORD timeoutMs)
{
    Lock lock(m_lock);
    if (!data || length <= 0)
        return -1;
    const Deadline deadline(timeoutMs);
    int error = SSL_ERROR_NONE;
    int result = Drive(lock, deadline, &error, [&](SSL* ssl) { return SSL_write(ssl, data, length); });
    if (result > 0 && !Flush(lock, deadline, true)) {
        // The transport recorded why; the records stay unsent.
        result = -1;
        error = SSL_ERROR_SYSCALL;
    }
    return CheckSSLLocked(result, error, L"SSL_write");
}

int CSSLHandler::Pending()
{
    Lock lock(m_lock);
    if (!m_pSsl)
        return 0;
    const int decoded = SSL_pending(m_pSsl);
    if (decoded > 0)
        return decoded;
    return static_cast<int>(std::min<size_t>(m_in.size() - m_inStart, INT_MAX));
}

int CSSLHandler::IsEstablished()
{
    Lock lock(m_lock);
    return m_bEstablished;
}

int CSSLHandler::IsCertOK()
{
    Lock lock(m_lock);
    return m_bCertOK;
}
