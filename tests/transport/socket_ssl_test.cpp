// CKMCSocket with its SSL side against `openssl s_server -rev` on loopback: the pinned
// handshake and its report, a pin mismatch, lines both ways from two threads, and
// Abort of a reader blocked inside the SSL side.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "loopback.h"
#include "recording_context.h"
#include "ssl_test_support.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

namespace {

// Collects what the socket reports in ConnSSL as one wide string of the key cipher, key bits, data
// bits and certificate subject, separated by spaces, so a test can search it. The data cipher name
// and the last argument are dropped, and the string is built under the lock of the recording base
// class.
class ReportingContext : public transport_test::RecordingContext {
public:
    void ConnSSL(const wchar_t* keyCipher, int keyBits, const wchar_t*, int dataBits, const wchar_t* subject,
                 const wchar_t*) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // With key bits 256, data bits 128 and subject localhost the string is the key cipher name
        // followed by " 256 128 localhost". The subject comes last, which is why the tests search
        // for " localhost" with its leading space.
        ssl = std::wstring(keyCipher) + L" " + std::to_wstring(keyBits) + L" " + std::to_wstring(dataBits) + L" " +
              subject;
    }
    std::wstring ssl;
};

class SslSocketTest : public ::testing::Test {
protected:
    // The steps run in order: clear any pending error, require the generated test certificates,
    // hold the SSL set-up, load the message texts, switch the context to SSL, and start the
    // reversing server. Only then is the test connected over loopback. A failed ASSERT here ends
    // the test before its body runs.
    void SetUp() override
    {
        CKMCException::ClearException();
        ASSERT_TRUE(ssl_test::Certificates::Get().ok);
        CSSLHandler::SSL_Init();
        context.LoadMsgs();
        context.m_bSSL = 1;
        ASSERT_TRUE(server.Start({}));
        fd = transport_test::ConnectLoopback(server.Port());
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        // The socket, together with its SSL side, is destroyed while the SSL set-up from SetUp is
        // still held. Only then is that set-up released by the matching cleanup call.
        socket.reset();
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
    }
    // Wraps the connected descriptor in a socket, passing the expected host certificate as hex
    // text. hostHex gives a pinned handshake that succeeds, and otherHex gives a pin mismatch.
    int Create(const std::wstring& kmcert)
    {
        socket = std::make_unique<CKMCSocket>(&context, 1);
        return socket->Create(fd, 1, kmcert.c_str(), L"", nullptr);
    }

    ReportingContext context;
    ssl_test::OpenSslServer server;
    int fd = -1;
    std::unique_ptr<CKMCSocket> socket;
};

TEST_F(SslSocketTest, PinnedHandshakeReportsAndCarriesLines)
{
    ASSERT_EQ(Create(ssl_test::Certificates::Get().hostHex), 1);
    EXPECT_EQ(socket->IsConnected(), 1);
    EXPECT_TRUE(context.Logged(L"Connected."));
    EXPECT_TRUE(context.Logged(L"Negotiating SSL..."));
    EXPECT_TRUE(context.Logged(L"SSL connected and negotiated the following cipher:"));
    EXPECT_TRUE(context.Logged(L"Host SSL certificate verified."));
    EXPECT_TRUE(context.Logged(L"Certificate issued to computer: localhost"));
    EXPECT_FALSE(context.Logged(L"WARNING! Using unencrypted connection! WARNING!"));
    EXPECT_NE(context.ssl.find(L" localhost"), std::wstring::npos) << context.ssl;

    // "hello world\n" is 12 bytes. The server sends the line back reversed, and ReadIS returns it
    // without the newline.
    EXPECT_EQ(socket->WriteOS(L"hello world\n"), 12);
    EXPECT_EQ(std::wstring(socket->ReadIS().GetString()), L"dlrow olleh");
    EXPECT_EQ(CKMCException::GetException(), nullptr);
}

TEST_F(SslSocketTest, TheContextCachesTheSessionForResumption)
{
    ASSERT_EQ(Create(ssl_test::Certificates::Get().hostHex), 1);
    EXPECT_EQ(socket->WriteOS(L"ab\n"), 3);
    EXPECT_EQ(std::wstring(socket->ReadIS().GetString()), L"ba");
    // The session of the finished connection is kept in the context before the socket goes away. A
    // fresh socket on a new connection is then offered that session.
    context.SetSslSession(socket->SslGetSession());
    socket.reset();

    ssl_session_st* session = context.GetSslSession();
    ASSERT_NE(session, nullptr);
    fd = transport_test::ConnectLoopback(server.Port());
    ASSERT_GE(fd, 0);
    socket = std::make_unique<CKMCSocket>(&context, 0);
    EXPECT_EQ(socket->Create(fd, 1, ssl_test::Certificates::Get().hostHex.c_str(), L"", session), 1);
    // The test releases its session reference once Create has used it. SslSessionReused then shows
    // whether the server accepted the cached session.
    SSL_SESSION_free(session);
    EXPECT_EQ(socket->SslSessionReused(), 1);
    context.SetSslSession(nullptr);
    EXPECT_EQ(context.GetSslSession(), nullptr);
}

TEST_F(SslSocketTest, APinMismatchIsReportedAndClosesTheConnection)
{
    // otherHex is a different certificate from the one the server presents. Create therefore
    // returns 0, drops the descriptor, and leaves every later Recv failing.
    ASSERT_EQ(Create(ssl_test::Certificates::Get().otherHex), 0);
    EXPECT_EQ(socket->IsConnected(), 0);
    EXPECT_EQ(socket->GetSocket(), INVALID_SOCKET);
    EXPECT_TRUE(context.Logged(L"Error negotiating SSL connection."));
    EXPECT_TRUE(context.Logged(L"Invalid certificate received from the server"));
    EXPECT_TRUE(context.Logged(L"The certificates received do not match our certificate store."));
    EXPECT_TRUE(context.Logged(L"A possible man-in-the-middle attack detected, connection abandoned."));
    unsigned char byte;
    EXPECT_EQ(socket->Recv(&byte, 1), 0);
}

TEST_F(SslSocketTest, AReaderAndAWriterShareTheConnection)
{
    ASSERT_EQ(Create(ssl_test::Certificates::Get().hostHex), 1);
    // Each of the 200 lines is four digits, from "1000" to "1199", and the server reverses each
    // one. The reader compares the lines in order, so any mix-up of writes from the two threads
    // shows as a mismatch.
    const int count = 200;
    std::thread writer([&] {
        for (int i = 0; i < count; ++i)
            socket->WriteOS(CString(std::to_wstring(1000 + i).c_str()) + L"\n");
    });
    int matched = 0;
    for (int i = 0; i < count; ++i) {
        std::wstring expected = std::to_wstring(1000 + i);
        std::reverse(expected.begin(), expected.end());
        matched += std::wstring(socket->ReadIS().GetString()) == expected;
    }
    writer.join();
    EXPECT_EQ(matched, count);
    EXPECT_EQ(CKMCException::GetException(), nullptr);
}

TEST_F(SslSocketTest, AbortFreesAReaderBlockedInTheSslSide)
{
    ASSERT_EQ(Create(ssl_test::Certificates::Get().hostHex), 1);
    int result = -1;
    // The server sends nothing unless asked, so this Recv blocks inside the SSL side until Abort
    // wakes it. The 100 ms pause only makes it likely that the read is already waiting. The reader
    // thread clears the error its failed read leaves pending.
    std::thread reader([&] {
        unsigned char byte;
        result = socket->Recv(&byte, 1);
        CKMCException::ClearException();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    socket->Abort();
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(socket->IsConnected(), 0);
}

}  // namespace
