// CKMCSocket::Create with SSL against servers that do not complete the handshake: each
// failure ends within the socket's time-out and leaves a text of its own for the
// connection log, and only a refused certificate brings the certificate warning.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "base/kmc_exception.h"
#include "http_connect_peers.h"
#include "recording_context.h"
#include "ssl_test_support.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

using ssl_test::Utf8;

namespace {

constexpr DWORD kReceiveTimeoutMs = 1000;

// Reads the client's first TLS record (its ClientHello) whole, so that nothing unread
// turns a close into a reset. false when it did not arrive.
bool ReadFirstRecord(int descriptor)
{
    const std::string header = ReceiveSome(descriptor, 5, 5000);
    if (header.size() != 5 || header[0] != 0x16)
        return false;
    const size_t length = (static_cast<unsigned char>(header[3]) << 8) | static_cast<unsigned char>(header[4]);
    return ReceiveSome(descriptor, length, 5000).size() == length;
}

enum class Behaviour { RandomBytes, CloseAfterHello, Reset, Silent };

// Plays one behaviour on every connection after the ClientHello.
class HostileServer {
public:
    explicit HostileServer(Behaviour behaviour)
        : m_behaviour(behaviour), m_server([this](int descriptor, int) { Serve(descriptor); })
    {
    }
    int Port() const { return m_server.Port(); }

private:
    void Serve(int descriptor)
    {
        if (!ReadFirstRecord(descriptor))
            return;
        switch (m_behaviour) {
        case Behaviour::RandomBytes: {
            std::mt19937 generator(17);
            std::string noise(4096, '\0');
            for (char& byte : noise)
                byte = static_cast<char>(generator());
            SendAll(descriptor, noise);
            HoldUntilClientCloses(descriptor);
            return;
        }
        case Behaviour::CloseAfterHello:
            return;  // the server closes the descriptor: a FIN
        case Behaviour::Reset: {
            const linger abort{1, 0};
            setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            return;
        }
        case Behaviour::Silent:
            HoldUntilClientCloses(descriptor);
            return;
        }
    }
    void HoldUntilClientCloses(int descriptor)
    {
        while (!m_server.Stopping()) {
            char scratch[512];
            const ssize_t n = recv(descriptor, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Behaviour m_behaviour;
    LoopbackServer m_server;  // last: its thread starts once the behaviour is set
};

class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ssl_test::Certificates::Get().ok);
        CKMCException::ClearException();
        ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
        context.LoadMsgs();
        context.m_bSSL = 1;
    }
    void TearDown() override
    {
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
    }

    // A pinned Create against port within the receive time-out; the socket's error text.
    std::string CreateFails(int port, const std::wstring& pin)
    {
        context.lines.clear();
        CKMCSocket socket(&context, 1);
        socket.SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kReceiveTimeoutMs),
                          sizeof kReceiveTimeoutMs);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(socket.Create("127.0.0.1", static_cast<unsigned>(port), 1, pin.c_str(), L"", nullptr), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_EQ(socket.GetSocket(), INVALID_SOCKET);
        EXPECT_FALSE(socket.IsConnected());
        const std::string text = Utf8(socket.GetErrorText());
        // The connection log shows the failure and its text.
        EXPECT_TRUE(context.Logged(L"Error negotiating SSL connection."));
        EXPECT_TRUE(context.Logged(socket.GetErrorText().GetString()));
        CKMCException::ClearException();
        return text;
    }
    bool CertificateWarningLogged()
    {
        return context.Logged(L"The certificates received do not match our certificate store.");
    }

    transport_test::RecordingContext context;
};

}  // namespace

TEST_F(HostileServerTest, EachBrokenHandshakeHasATextOfItsOwn)
{
    struct Case {
        const char* name;
        Behaviour behaviour;
        std::function<bool(const std::string&)> expected;
    };
    const auto startsWith = [](const char* prefix) {
        return [prefix](const std::string& text) { return text.rfind(prefix, 0) == 0; };
    };
    const auto endsWith = [](const std::string& suffix) {
        return [suffix](const std::string& text) {
            return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
    };
    const Case cases[] = {
        // The library's own reason for a record it cannot read.
        {"random bytes", Behaviour::RandomBytes, startsWith("error:0A0")},
        {"clean close after the ClientHello", Behaviour::CloseAfterHello,
         [](const std::string& text) { return text == "The server closed the connection during the SSL handshake."; }},
        {"reset", Behaviour::Reset,
         [](const std::string& text) {
             return text == "An existing connection was forcibly closed by the remote host. Error code: 10054";
         }},
        {"silent", Behaviour::Silent, endsWith(" Error code: 10060")},
    };
    for (const Case& c : cases) {
        HostileServer server(c.behaviour);
        const std::string text = CreateFails(server.Port(), ssl_test::Certificates::Get().hostHex);
        EXPECT_TRUE(c.expected(text)) << c.name << ": " << text;
        EXPECT_EQ(text.find("unknown internal error"), std::string::npos) << c.name;
        EXPECT_FALSE(CertificateWarningLogged()) << c.name;
    }
}

// A refused certificate is the user's warning, and the host hears why: the alert is
// bad_certificate (42), not an internal error.
TEST_F(HostileServerTest, ARefusedCertificateIsReportedAndTheHostGetsACertificateAlert)
{
    ssl_test::OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    EXPECT_EQ(CreateFails(server.Port(), ssl_test::Certificates::Get().otherHex),
              "Invalid certificate received from the server");
    EXPECT_TRUE(CertificateWarningLogged());
    EXPECT_TRUE(context.Logged(L"A possible man-in-the-middle attack detected, connection abandoned."));

    std::string log;
    for (int waited = 0; waited < 5000; waited += 50) {
        log = server.Log();
        if (log.find("alert") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(log.find("alert bad certificate"), std::string::npos) << log;
    EXPECT_EQ(log.find("internal error"), std::string::npos) << log;
}
