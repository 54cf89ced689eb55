// The direct path end to end against the TLS test host: connecting out (TCPCONN),
// waiting for the host (TRYLISTEN), the matchmaker rendezvous with xtcp over the
// punched path (GOMM, the host's side in a kmtool helper), resumption of an offered
// session and the pin on every direct connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../xtcp/peer_process.h"
#include "base/kmc_exception.h"
#include "loopback.h"
#include "recording_context.h"
#include "support/nat_namespaces.h"
#include "ssl_test_support.h"
#include "testhost_fixture.h"
#include "transport/direct_path.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"
#include "transport/xtcp_refcount.h"

using transport_test::Mediator;
using transport_test::Script;
using transport_test::TestHost;
using transport_test::operator+;

namespace {

constexpr wchar_t kSid[] = L"00112233445566778899AABBCCDDEEFF";
constexpr char kSidText[] = "00112233445566778899AABBCCDDEEFF";
constexpr DWORD kCid = 5150;

// A loopback port that nothing listens on.
int ClosedPort()
{
    int port = 0;
    ::close(transport_test::ListenLoopback(1, &port));
    return port;
}

class DirectPathTest : public ::testing::Test {
protected:
    void SetUp() override { transport_test::PrepareNatContext(context, L"direct-sid", kCid, kSid, 0); }
    void TearDown() override
    {
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
        EXPECT_EQ(XTCPReferences(), 0);
    }
    void Pin(TestHost& host)
    {
        context.m_nPort = static_cast<DWORD>(host.port());
        context.m_strKMCert = CString(std::wstring(host.cert().begin(), host.cert().end()).c_str());
    }
    std::filesystem::path TempFile(const char* name)
    {
        return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    }
    // A TLS 1.2 session made against host (pinned to pin) by a connection of its own,
    // written as DER to path.
    bool SaveSession(TestHost& host, const std::wstring& pin, const std::filesystem::path& path)
    {
        CKMCSocket socket(&context, 0);
        if (!socket.Create("127.0.0.1", static_cast<unsigned>(host.port()), 1, pin.c_str(), L"", nullptr))
            return false;
        SSL_SESSION* session = socket.SslGetSession();
        if (!session)
            return false;
        unsigned char* der = nullptr;
        const int length = i2d_SSL_SESSION(session, &der);
        SSL_SESSION_free(session);
        if (length <= 0)
            return false;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der), length);
        OPENSSL_free(der);
        return true;
    }

    transport_test::RecordingContext context;
};

TEST_F(DirectPathTest, TcpConnAtLevelZeroResumesTheOfferedSessionAndSkipsTheRelay)
{
    const auto session = TempFile("km-direct-session");
    TestHost host(std::vector<std::string>{"--tls-max", "1.2"} + Script({"SSLSESSION file:" + session.string(), "TCPCONN listen timeout=5"}));
    Pin(host);
    ASSERT_TRUE(SaveSession(host, std::wstring(context.m_strKMCert.GetString()), session));
    EXPECT_EQ(host.Event("CONNECTION").substr(0, 11), "1 accepted ");  // the session's own connection
    std::unique_ptr<CKMCSocket> socket(context.ConnectSocket());
    std::filesystem::remove(session);
    ASSERT_TRUE(socket);
    EXPECT_EQ(CKMCException::GetException(), nullptr);
    EXPECT_EQ(host.Event("CONNECTION").substr(0, 11), "2 accepted ");  // the control link
    EXPECT_NE(host.Event("DIRECT").find("listening 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(host.Event("CONNECTION").substr(0, 11), "3 accepted ");  // the direct connection
    EXPECT_EQ(host.Event("TLS"), "3 version=TLSv1.2 resumed=yes");
    EXPECT_TRUE(context.LoggedPart(L"Connecting directly to 127.0.0.1:"));
    EXPECT_EQ(socket->GetAddressText().Left(4), CString(L"TCP "));
    socket->WriteOS(L"HELLO\n");
    EXPECT_EQ(host.Event("LINE"), "3 'HELLO'");
    // No relay connection and no SETCID.
    EXPECT_EQ(host.Event("CONNECTION", 500), "");
    EXPECT_EQ(host.Event("SETCID", 100), "");
}

TEST_F(DirectPathTest, TcpConnToAClosedPortReadsTheNextCommand)
{
    const int closed = ClosedPort();
    TestHost host(Script({"TCPCONN 127.0.0.1:" + std::to_string(closed) + " timeout=2", "PING", "CLOSE"}));
    Pin(host);
    EXPECT_EQ(context.ConnectDirectSocket(1), 0);
    EXPECT_TRUE(context.Logged(L"Connecting directly to 127.0.0.1:" + std::to_wstring(closed)));
    EXPECT_EQ(host.Event("GOT"), "1 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
    EXPECT_EQ(host.Event("GOT"), "1 PONG");
}

TEST_F(DirectPathTest, TryListenTakesTheHostsConnection)
{
    TestHost host(Script({"TRYLISTEN timeout=5"}));
    Pin(host);
    std::unique_ptr<CKMCSocket> socket(context.ConnectSocket());
    ASSERT_TRUE(socket);
    const std::string answer = host.Event("GOT");  // the options answer
    const std::string listen = host.Event("GOT");
    ASSERT_EQ(listen.substr(0, 22), "1 LISTEN OK 127.0.0.1:");
    EXPECT_EQ(host.Event("CONNECTION").substr(0, 12), "2 connected ");
    EXPECT_TRUE(context.LoggedPart(L"Listening to direct connection on 127.0.0.1:" + std::wstring(listen.begin() + 22, listen.end())));
    EXPECT_EQ(ntohs(context.m_wListenPort), std::stoi(listen.substr(22)));
    socket->WriteOS(L"HELLO\n");
    EXPECT_EQ(host.Event("LINE"), "2 'HELLO'");
    EXPECT_EQ(host.Event("SETCID", 100), "");
    (void)answer;
}

TEST_F(DirectPathTest, TryListenNobodyComesThenTheNextCommand)
{
    TestHost host(Script({"TRYLISTEN timeout=1 noconnect", "PING", "CLOSE"}));
    Pin(host);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(context.ConnectDirectSocket(1), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    host.Event("GOT");
    EXPECT_EQ(host.Event("GOT").substr(0, 12), "1 LISTEN OK ");
    EXPECT_EQ(host.Event("GOT"), "1 PONG");
}

// The client's listener answers whoever connects; a peer with another certificate is
// refused by the pin, and the negotiation goes on.
TEST_F(DirectPathTest, TryListenRefusesAPeerWithAnotherCertificate)
{
    const ssl_test::Certificates& certs = ssl_test::Certificates::Get();
    ASSERT_TRUE(certs.ok);
    TestHost host(Script({"TRYLISTEN timeout=5 noconnect", "SLEEP 500", "PING", "CLOSE"}));
    Pin(host);
    std::thread impostor([&] {
        host.Event("GOT");
        const std::string listen = host.Event("GOT");
        if (listen.substr(0, 22) != "1 LISTEN OK 127.0.0.1:")
            return;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(listen.substr(22))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(ctx, certs.otherCert.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(ctx, certs.otherKey.c_str(), SSL_FILETYPE_PEM);
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            EXPECT_NE(SSL_accept(ssl), 1);
            SSL_free(ssl);
            SSL_CTX_free(ctx);
        }
        ::close(fd);
    });
    EXPECT_EQ(context.ConnectDirectSocket(1), 0);
    impostor.join();
    EXPECT_TRUE(context.LoggedPart(L"Invalid certificate"));
    EXPECT_EQ(host.Event("GOT"), "1 PONG");
}

// A session made against a host with another certificate, offered to a direct
// connection to that host: the connection is refused, and the negotiation goes on.
TEST_F(DirectPathTest, ResumedSessionOfAnotherHostIsRefusedByThePin)
{
    const ssl_test::Certificates& certs = ssl_test::Certificates::Get();
    ASSERT_TRUE(certs.ok);
    TestHost other({"--tls-max", "1.2", "--cert", certs.otherCert.string(), "--key", certs.otherKey.string(),
                    "--step", "PING"});
    const auto session = TempFile("km-other-session");
    ASSERT_TRUE(SaveSession(other, std::wstring(other.cert().begin(), other.cert().end()), session));
    TestHost host(Script({"SSLSESSION file:" + session.string(),
                          "TCPCONN 127.0.0.1:" + std::to_string(other.port()) + " timeout=3", "PING", "CLOSE"}));
    Pin(host);
    EXPECT_EQ(context.ConnectDirectSocket(1), 0);
    std::filesystem::remove(session);
    EXPECT_EQ(other.Event("TLS").substr(0, 2), "1 ");  // the connection that made the session
    // The direct connection reached the other host and took up the session there (an
    // abbreviated handshake, no certificate sent), and the pin refused it: the client
    // ends before its last handshake message.
    EXPECT_EQ(other.Event("CONNECTION").substr(0, 11), "2 accepted ");
    EXPECT_EQ(other.Event("TLSFAILED"), "2 resumed=yes");
    EXPECT_TRUE(context.LoggedPart(L"Invalid certificate"));
    EXPECT_EQ(host.Event("GOT"), "1 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
    EXPECT_EQ(host.Event("GOT"), "1 PONG");
}

TEST_F(DirectPathTest, MMSidMustBeThirtyTwoHexDigits)
{
    TestHost host(Script({"TCPCONN listen timeout=2"}));
    Pin(host);
    for (const wchar_t* sid : {L"00112233445566778899AABBCCDDEEFF00", L"0011", L"00112233445566778899AABBCCDDEEFG", L""}) {
        SCOPED_TRACE(std::string(sid, sid + wcslen(sid)));
        context.m_strMMSid = sid;
        EXPECT_EQ(context.ConnectDirectSocket(1), 0);
        EXPECT_EQ(CKMCException::GetException(), nullptr);
        EXPECT_TRUE(context.Logged(kBadMMSidText));
    }
    // Nothing reached the relay.
    EXPECT_EQ(host.Event("CONNECTION", 300), "");
}

TEST_F(DirectPathTest, NoDirectPathWithoutSsl)
{
    TestHost host(std::vector<std::string>{"--plain"} + Script({"TCPCONN listen timeout=2"}));
    context.m_bSSL = 0;
    context.m_bRawSSL = 0;
    context.m_nPort = static_cast<DWORD>(host.port());
    std::unique_ptr<CKMCSocket> socket(context.ConnectSocket());
    ASSERT_TRUE(socket);
    socket->WriteOS(L"HELLO\n");
    EXPECT_EQ(host.Event("LINE"), "1 'HELLO'");
    EXPECT_EQ(host.Event("NATUDP", 200), "");
}

// A slow host (it never answers) and a drop: the negotiation ends at once.
TEST_F(DirectPathTest, DropEndsTheListenWait)
{
    TestHost host(Script({"TRYLISTEN timeout=30 noconnect", "SLEEP 30000"}));
    Pin(host);
    std::thread dropper([&] {
        host.Event("GOT");
        host.Event("GOT");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        context.m_bConnecting = 1;
        context.DropConnection(1);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(context.ConnectDirectSocket(1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    dropper.join();
    CKMCException::ClearException();
}

class DirectPathMatchmakerTest : public DirectPathTest {
protected:
    std::vector<std::string> HostRole(const Mediator& mediator)
    {
        return {"--mm-server", "127.0.0.1:" + std::to_string(mediator.port()), "--mm-sid", kSidText,
                "--mm-timeout-ms", "10000", "--kmtool", KMTOOL_PATH};
    }
};

// The host's side runs xtcpListen in its kmtool helper.
TEST_F(DirectPathMatchmakerTest, GommRunsTlsOverXtcp)
{
    Mediator mediator;
    ASSERT_GT(mediator.port(), 0);
    TestHost host(HostRole(mediator) + Script({"GOMM"}));
    Pin(host);
    context.m_nMMPort = mediator.port();
    context.m_nMMTimeout = 10;
    std::unique_ptr<CKMCSocket> socket(context.ConnectSocket());
    ASSERT_TRUE(socket);
    EXPECT_EQ(CKMCException::GetException(), nullptr);
    EXPECT_EQ(host.Event("GOT"), "1 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
    EXPECT_EQ(host.Event("GOT"), "1 SYNC");
    EXPECT_EQ(host.Event("MM").substr(0, 11), "1 cid=" + std::to_string(kCid) + " ");
    EXPECT_EQ(host.Event("MM").substr(0, 11), "1 RESULT OK");
    EXPECT_EQ(socket->GetAddressText().Left(5), CString(L"XTCP "));
    EXPECT_GT(socket->GetXtcpHandle(), 0);
    EXPECT_EQ(socket->GetMMAttempt(), 1);
    EXPECT_TRUE(context.Logged(L"Negotiating UDP connection through VuvovEvazo..."));
    EXPECT_EQ(host.Event("CONNECTION").substr(0, 8), "2 xtcp 1");
    EXPECT_EQ(host.Event("TLS").substr(0, 2), "2 ");
    socket->WriteOS(L"HELLO\n");
    EXPECT_EQ(host.Event("LINE"), "2 'HELLO'");
    EXPECT_EQ(XTCPReferences(), 1);
    socket.reset();
    EXPECT_EQ(XTCPReferences(), 0);
}

TEST_F(DirectPathMatchmakerTest, FailedRendezvousUseTheNextConnectionIds)
{
    Mediator mediator({"--silent"});
    ASSERT_GT(mediator.port(), 0);
    TestHost host(Script({"GOMM", "GOMM", "GOMM", "PING", "CLOSE"}));
    Pin(host);
    context.m_nMMPort = mediator.port();
    context.m_nMMTimeout = 1;
    EXPECT_EQ(context.ConnectDirectSocket(1), 0);
    for (DWORD k = 0; k < 3; ++k) {
        const std::string line = mediator.WaitForLine("MEDIATOR MMCONNECT");
        EXPECT_NE(line.find("cid=" + std::to_string(kCid + k) + " "), std::string::npos) << line;
    }
    EXPECT_EQ(host.Event("GOT"), "1 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.Event("GOT"), "1 SYNC");
    EXPECT_EQ(host.Event("GOT"), "1 PONG");
}

// As root: the client and the host each behind a masquerading router of its own (network
// namespaces), the mediator between them. Router B forwards the host's TCP port, which
// carries the control link and the relay.
class DirectPathNatTest : public DirectPathTest {
protected:
    static constexpr int kHostPort = 7000;

    void SetUp() override
    {
        DirectPathTest::SetUp();
        if (!network.usable())
            GTEST_SKIP() << network.why();
    }
    // Builds the network and starts the mediator and the host (running `steps`); the
    // context aims at both from the client's side. False when the network cannot be built.
    bool Start(bool randomHostPorts, std::initializer_list<std::string> steps)
    {
        if (!network.Build({.randomHostPorts = randomHostPorts, .forwardedHostTcpPort = kHostPort}))
            return false;
        mediator = std::make_unique<Mediator>(
            std::vector<std::string>{"--bind", nattest::kMediatorAddress, "--allow", nattest::kPublicNetwork},
            nattest::NamespaceLauncher(network.Public()));
        const std::string mm = std::string(nattest::kMediatorAddress) + ":" + std::to_string(mediator->port());
        host = std::make_unique<TestHost>(
            std::vector<std::string>{"--bind", nattest::kHostAddress, "--port", std::to_string(kHostPort),
                                     "--mm-server", mm, "--mm-sid", kSidText, "--mm-bind", nattest::kHostAddress,
                                     "--mm-allow", nattest::kPublicNetwork, "--mm-timeout-ms", "1500", "--kmtool",
                                     KMTOOL_PATH} +
                Script(steps),
            nattest::NamespaceLauncher(network.Host()));
        Pin(*host);
        context.m_szHost = nattest::kRouterBPublic;
        context.m_szMMHost = nattest::kMediatorAddress;
        context.m_nMMPort = mediator->port();
        context.m_nMMTimeout = 1;
        return true;
    }
    // ConnectSocket from inside the client's namespace.
    CKMCSocket* ConnectFromClient()
    {
        nattest::ScopedNamespace inside(network.Client());
        EXPECT_TRUE(inside.entered());
        return inside.entered() ? context.ConnectSocket() : nullptr;
    }

    nattest::NatNetwork network;
    std::unique_ptr<Mediator> mediator;
    std::unique_ptr<TestHost> host;
};

// The punched path through both routers carries the session's TLS over xtcp; the relay
// is never opened.
TEST_F(DirectPathNatTest, PunchedPathCarriesTheSessionsTls)
{
    if (!Start(false, {"GOMM"}))
        GTEST_SKIP() << network.why();
    std::unique_ptr<CKMCSocket> socket(ConnectFromClient());
    ASSERT_TRUE(socket);
    EXPECT_EQ(CKMCException::GetException(), nullptr);
    EXPECT_EQ(host->Event("MM").substr(0, 6), "1 cid=");
    // Each side sees the other's router.
    EXPECT_EQ(host->Event("MM").rfind(std::string("1 RESULT OK peer=") + nattest::kRouterAPublic + ":", 0), 0u);
    EXPECT_EQ(socket->GetAddressText().Left(5), CString(L"XTCP "));
    EXPECT_EQ(host->Event("CONNECTION").rfind(std::string("2 xtcp ") + nattest::kRouterAPublic + ":", 0), 0u);
    EXPECT_EQ(host->Event("TLS").substr(0, 2), "2 ");
    socket->WriteOS(L"HELLO\n");
    EXPECT_EQ(host->Event("LINE"), "2 'HELLO'");
    EXPECT_EQ(host->Event("CONNECTION", 300), "");
    socket.reset();
    EXPECT_EQ(XTCPReferences(), 0);
}

// Ports translated at random: the mediator's answer names ports that lead nowhere, the
// rendezvous ends at its time-out, and the relay carries the session.
TEST_F(DirectPathNatTest, RandomPortTranslationFallsBackToTheRelay)
{
    if (!Start(true, {"GOMM", "CLOSE"}))
        GTEST_SKIP() << network.why();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CKMCSocket> socket(ConnectFromClient());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(socket);
    EXPECT_EQ(CKMCException::GetException(), nullptr);
    // The client's rendezvous time-out (1 s), the host's (1.5 s) and the relay's connection.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(host->Event("MM").substr(0, 6), "1 cid=");
    EXPECT_EQ(host->Event("MM"), "1 RESULT FAIL 10060");
    EXPECT_NE(mediator->WaitForLine("MEDIATOR MMRESULT").find("role=client code=10060"), std::string::npos);
    EXPECT_TRUE(context.Logged(L"Negotiating UDP connection through VuvovEvazo..."));
    // The relay: a connection of its own, through router A's translation.
    EXPECT_EQ(host->Event("CONNECTION").rfind(std::string("2 accepted ") + nattest::kRouterAPublic + ":", 0), 0u);
    EXPECT_EQ(socket->GetAddressText().Left(4), CString(L"TCP "));
    socket->WriteOS(L"HELLO\n");
    EXPECT_EQ(host->Event("LINE"), "2 'HELLO'");
}

}  // namespace
