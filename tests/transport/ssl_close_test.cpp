// How the SSL handler closes against a host that never answers the close alert, on a
// transport in memory that never waits: the host's side is an OpenSSL server fed
// directly by the handler's writes. A read that finds nothing from the host, or a write
// while the host takes nothing, fails at once as its time-out would; the transport keeps
// the time-out each such call was given, which is how long the handler would have waited
// on the host. No clock is read.
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/waits.h"
#include "transport/ssl_handler.h"
#include "transport/ssl_test_support.h"

namespace {

class SilentTlsHost : public ISSLTransport {
public:
    ~SilentTlsHost() override
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_context)
            SSL_CTX_free(m_context);
    }

    bool Start()
    {
        const ssl_test::Certificates& certs = ssl_test::Certificates::Get();
        m_context = SSL_CTX_new(TLS_server_method());
        if (!m_context || SSL_CTX_use_certificate_file(m_context, certs.hostCert.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_context, certs.hostKey.c_str(), SSL_FILETYPE_PEM) != 1)
            return false;
        m_ssl = SSL_new(m_context);
        if (!m_ssl)
            return false;
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        if (!in || !out) {
            BIO_free(in);
            BIO_free(out);
            return false;
        }
        m_in = in;
        m_out = out;
        SSL_set_bio(m_ssl, in, out);
        SSL_set_accept_state(m_ssl);
        return true;
    }

    int RecvRaw(void* buffer, DWORD size, DWORD timeoutMs) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_toClient.empty()) {
            // The host sends nothing more: the wait would end by its time-out.
            m_waits.push_back(timeoutMs);
            m_error = L"timed out";
            return -1;
        }
        const size_t n = std::min<size_t>(size, m_toClient.size());
        std::memcpy(buffer, m_toClient.data(), n);
        m_toClient.erase(m_toClient.begin(), m_toClient.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int>(n);
    }

    int SendRaw(const void* data, DWORD length, DWORD timeoutMs) override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_holdWrites) {
            m_writeHeld = true;
            m_changed.notify_all();
            m_changed.wait(hold, [this] { return !m_holdWrites || m_writesEnded; });
            m_writeHeld = false;
        }
        if (m_writesEnded) {
            // Its sending side is shut down: a writer waiting on it is released, failing.
            m_error = L"broken pipe";
            return -1;
        }
        if (m_takesNothing) {
            m_waits.push_back(timeoutMs);
            m_error = L"timed out";
            return -1;
        }
        BIO_write(m_in, data, static_cast<int>(length));
        Serve();
        return static_cast<int>(length);
    }

    void SetErrorText(const CString& text, const wchar_t*) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_error.IsEmpty())
            m_error = text;
    }
    CString GetErrorText() const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_error;
    }
    void LogVA(const wchar_t* format, va_list args) override
    {
        CString line;
        line.FormatV(format, args);
        std::lock_guard<std::mutex> hold(m_lock);
        m_log.push_back(ssl_test::Utf8(line));
    }
    int SetSockOpt(int, int, const char*, int) override { return 0; }
    std::string GetRequestedHostName() const override { return "localhost"; }

    // The transport's sending side is shut down (as the socket's close does): a write
    // held in it fails, and so does every later one.
    void EndWrites()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_writesEnded = true;
        m_changed.notify_all();
    }
    // From now on the host takes nothing (its window is full).
    void TakeNothing()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_takesNothing = true;
    }
    // Writes stop inside SendRaw until ReleaseWrites.
    void HoldWrites()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_holdWrites = true;
    }
    bool WaitForHeldWrite()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(km_test::kProcessWaitMs),
                                  [this] { return m_writeHeld; });
    }
    bool WriteHeld()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_writeHeld;
    }
    void ReleaseWrites()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_holdWrites = false;
        m_changed.notify_all();
    }

    // The time-outs of the calls that found the host silent or full, since the last call.
    std::vector<DWORD> TakeWaits()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_waits, {});
    }
    // What the host received, up to its close alert; whether the alert came.
    std::string Received()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_received;
    }
    bool ReceivedCloseAlert()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return (SSL_get_shutdown(m_ssl) & SSL_RECEIVED_SHUTDOWN) != 0;
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_log;
    }

private:
    // The host takes what arrived: the handshake, then data up to the close alert, which
    // it never answers. Its answers wait for the client's reads.
    void Serve()
    {
        if (!SSL_is_init_finished(m_ssl))
            SSL_do_handshake(m_ssl);
        if (SSL_is_init_finished(m_ssl)) {
            char chunk[4096];
            for (;;) {
                const int n = SSL_read(m_ssl, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                m_received.append(chunk, static_cast<size_t>(n));
            }
        }
        ERR_clear_error();
        char chunk[4096];
        for (int n; (n = BIO_read(m_out, chunk, sizeof chunk)) > 0;)
            m_toClient.insert(m_toClient.end(), chunk, chunk + n);
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr;   // owned by m_ssl
    BIO* m_out = nullptr;  // owned by m_ssl
    std::vector<unsigned char> m_toClient;
    std::string m_received;
    std::vector<DWORD> m_waits;
    bool m_takesNothing = false;
    bool m_writesEnded = false;
    bool m_holdWrites = false;
    bool m_writeHeld = false;
    CString m_error;
    std::vector<std::string> m_log;
};

class SslCloseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ssl_test::Certificates::Get().ok) << "openssl could not make the test certificates";
        ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
    }
    void TearDown() override { CSSLHandler::SSL_Cleanup(); }

    // The handshake with the host, and a first line that it takes; the host was never
    // silent or full meanwhile.
    static void Connect(SilentTlsHost& host, CSSLHandler& handler)
    {
        ASSERT_TRUE(host.Start());
        ASSERT_TRUE(handler.InitCertificates(ssl_test::Certificates::Get().hostHex.c_str(), nullptr, &host));
        ASSERT_EQ(handler.Create(&host, nullptr), 1) << ssl_test::Utf8(host.GetErrorText());
        ASSERT_EQ(handler.Write("ping", 4, 1000), 4);
        ASSERT_EQ(host.Received(), "ping");
        ASSERT_TRUE(host.TakeWaits().empty());
    }
};

// The full close waits (up to its bound) for the host to take the alert and to answer
// it; the close without waiting gives the alert to a host that takes it and asks the
// transport for nothing that would wait.
TEST_F(SslCloseTest, OnlyTheFullCloseWaitsForAHostThatNeverAnswersTheAlert)
{
    const struct {
        const char* name;
        bool full;             // Close(1), else CloseWithoutWaiting
        bool hostTakesNothing; // the host's window is full
        bool alertArrives;
        const char* logLine;
    } cases[] = {
        {"full close, host reads", true, false, true, "SSL shut down complete."},
        {"full close, host full", true, true, false, "SSL shut down complete."},
        {"close without waiting, host reads", false, false, true,
         "SSL shut down without waiting for the host (close alert sent)."},
        {"close without waiting, host full", false, true, false,
         "SSL shut down without waiting for the host (close alert not sent)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentTlsHost host;
        CSSLHandler handler(nullptr);
        ASSERT_NO_FATAL_FAILURE(Connect(host, handler));
        if (c.hostTakesNothing)
            host.TakeNothing();

        if (c.full)
            handler.Close(1);
        else
            handler.CloseWithoutWaiting();

        const std::vector<DWORD> waits = host.TakeWaits();
        const DWORD longest = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
        if (c.full) {
            EXPECT_GT(longest, 0u) << "the full close waits on the host";
            EXPECT_LE(longest, CSSLHandler::kCloseAlertTimeoutMs);
        } else {
            EXPECT_EQ(longest, 0u) << "the close without waiting waited on the host";
        }
        EXPECT_EQ(host.ReceivedCloseAlert(), c.alertArrives);
        EXPECT_EQ(handler.IsEstablished(), 0);
        const std::vector<std::string> log = host.Log();
        EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end());
        EXPECT_LT(handler.Write("more", 4, 1000), 0) << "nothing is sent after the close";
    }
}

// The socket's send lock, as the socket's writers take it: which threads wait for it.
class SendLock {
public:
    void lock()
    {
        ++m_waiting;
        m_lock.lock();
        --m_waiting;
    }
    void unlock() { m_lock.unlock(); }
    bool SomeoneWaits() const { return m_waiting.load() > 0; }

private:
    std::mutex m_lock;
    std::atomic<int> m_waiting{0};
};

// The socket's orderly close (CKMCSocket::CloseOrderly) as the closing thread runs it while
// a writer is inside the transport (the host is slow to take its data): it takes the
// send lock after the writer, sends the close alert after the writer's data, and only then
// shuts the transport's sending side down. The host gets the data, then the alert. (The
// browser's thread once closed without waiting and shut the transport down at once: the
// alert, left to the writer, never went, and neither did the writer's data.)
TEST_F(SslCloseTest, TheOrderlyCloseSendsItsAlertAfterTheWritersDataBeforeTheSendingSideEnds)
{
    SilentTlsHost host;
    CSSLHandler handler(nullptr);
    ASSERT_NO_FATAL_FAILURE(Connect(host, handler));
    SendLock sendLock;
    host.HoldWrites();
    int written = 0;
    std::thread writer([&] {
        std::lock_guard<SendLock> send(sendLock);
        written = handler.Write("data", 4, 1000);
    });
    ASSERT_TRUE(host.WaitForHeldWrite());

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        {
            std::lock_guard<SendLock> send(sendLock);
            handler.Close(0);
        }
        host.EndWrites();
        closed = true;
    });
    // The close has run, or waits for the writer: then the host takes the writer's data.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kThreadWaitMs);
    while (!closed && !sendLock.SomeoneWaits() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    host.ReleaseWrites();
    writer.join();
    closer.join();

    EXPECT_EQ(written, 4);
    EXPECT_EQ(host.Received(), "pingdata");
    EXPECT_TRUE(host.ReceivedCloseAlert());
}

}  // namespace
