// The SSL handler against real peers on loopback: openssl s_server (echoing lines
// reversed) and the Python re-handshake peer.
#include "transport/ssl_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/run_command.h"
#include "transport/ssl_test_support.h"

using ssl_test::Certificates;
using ssl_test::LoopbackTransport;
using ssl_test::OpenSslServer;
using ssl_test::RehandshakePeer;
using ssl_test::Utf8;

namespace {

// The text the handler's verify callback reports when it refuses a host certificate. The tests
// compare it with the transport's error, which works because LoopbackTransport keeps only the
// first error it is given.
constexpr char kInvalidCertificate[] = "Invalid certificate received from the server";
// Ten seconds for each read and write against the loopback peers.
constexpr DWORD kIoTimeoutMs = 10000;

bool WriteText(CSSLHandler& handler, const std::string& text)
{
    // True only when Write reports the whole text as written; a short count and a negative failure
    // both give false.
    return handler.Write(text.data(), static_cast<int>(text.size()), kIoTimeoutMs) == static_cast<int>(text.size());
}

// Reads up to and including the next line end; empty on failure.
std::string ReadLine(CSSLHandler& handler)
{
    // Reads one byte per call so that nothing past the line end is taken from the handler, and the
    // next call starts exactly at the following line.
    std::string line;
    char c = 0;
    while (handler.Read(&c, 1, kIoTimeoutMs) == 1) {
        line += c;
        if (c == '\n')
            return line;
    }
    // A failure or time-out in mid-line drops what was read, so callers cannot tell a partial line
    // from none.
    return std::string();
}

// Each test starts with the library initialized and ends with SSL_Cleanup, so process-wide SSL
// state is made fresh for every test. SetUp first fails the test if the certificate set could not
// be made.
class SslHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
        ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
    }
    void TearDown() override { CSSLHandler::SSL_Cleanup(); }

    // A handler connected over transport to port with the given pins (null = none).
    int Connect(CSSLHandler& handler, LoopbackTransport& transport, int port, const wchar_t* kmcert,
                const wchar_t* cacert, SSL_SESSION* session = nullptr)
    {
        // The order is: connect the socket, load the pins with the transport as the place to
        // report errors, then let Create run the handshake. -1 marks a failure before any
        // handshake, which keeps it apart from Create's 0 for a refused handshake.
        if (!transport.Connect(port))
            return -1;
        if (!handler.InitCertificates(kmcert, cacert, &transport))
            return -1;
        return handler.Create(&transport, session);
    }

    // The process-wide set, made on its first use by any test.
    const Certificates& certs = Certificates::Get();
};

TEST_F(SslHandlerTest, PinnedHostConnectsAndShowsWhatSClientShows)
{
    OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    LoopbackTransport transport;
    CSSLHandler handler(nullptr);
    ASSERT_EQ(Connect(handler, transport, server.Port(), certs.hostHex.c_str(), nullptr), 1)
        << transport.ErrorText();
    EXPECT_EQ(handler.IsEstablished(), 1);
    EXPECT_EQ(handler.IsCertOK(), 1);
    // LoopbackTransport counts each TCP_NODELAY request the handler makes through SetSockOpt.
    EXPECT_GE(transport.NoDelayRequests(), 1);
    ASSERT_TRUE(WriteText(handler, "hello\n"));
    // A peek leaves the byte for the next read, and the rest of the record waits decoded.
    char first = 0;
    // s_server with -rev answers each line reversed, so "hello\n" comes back as "olleh\n" and the
    // first byte peeked is 'o'.
    ASSERT_EQ(handler.Peek(&first, 1, kIoTimeoutMs), 1);
    EXPECT_EQ(first, 'o');
    EXPECT_GE(handler.Pending(), 1);
    EXPECT_EQ(ReadLine(handler), "olleh\n");

    // These are read while the connection is open. The comparison with s_client comes after Close,
    // because the server takes one connection at a time.
    const CString keyCipher = handler.GetKeyCipherName();
    const CString dataCipher = handler.GetDataCipherName();
    const int keyBits = handler.GetKeyExchangeBits();
    const int dataBits = handler.GetDataExchangeBits();
    const CString subject = handler.GetSubjectName();
    const CString issuer = handler.GetIssuerName();
    handler.Close(1);
    EXPECT_EQ(handler.IsEstablished(), 0);
    const std::vector<std::string> log = transport.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "SSL shut down complete."), log.end());

    // The server serves one connection at a time: ask s_client once ours is closed.
    const std::string client =
        ssl_test::Shell("timeout 20 openssl s_client -connect 127.0.0.1:" + std::to_string(server.Port()) + " 2>&1");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(client, match, std::regex("Cipher is (\\S+)"))) << client;
    // The handler reports one suite name for both the key and the data cipher; both must equal the
    // single name s_client prints.
    const std::string cipher = match[1];
    EXPECT_EQ(Utf8(keyCipher), cipher);
    EXPECT_EQ(Utf8(dataCipher), cipher);
    ASSERT_TRUE(std::regex_search(client, match, std::regex("Server public key is (\\d+) bit")));
    EXPECT_EQ(keyBits, std::stoi(match[1]));
    ASSERT_TRUE(std::regex_search(client, match, std::regex("subject=[^\\n]*CN = ([^,\\n]+)")));
    EXPECT_EQ(Utf8(subject), match[1].str());
    ASSERT_TRUE(std::regex_search(client, match, std::regex("issuer=[^\\n]*CN = ([^,\\n]+)")));
    EXPECT_EQ(Utf8(issuer), match[1].str());
    EXPECT_EQ(Utf8(issuer), "KM Test CA");

    // The suite's secret bits as the library's cipher table gives them.
    const std::string table = ssl_test::Shell("openssl ciphers -v -s -tls1_3; openssl ciphers -v -s -tls1_2");
    // "openssl ciphers -v" prints each suite on its own line with "Enc=NAME(bits)". The pattern
    // anchors the suite name at a line start and captures the number in the parentheses; a line
    // ending in "Enc=AESGCM(256) Mac=AEAD", for example, gives 256.
    ASSERT_TRUE(std::regex_search(table, match, std::regex("(^|\\n)" + cipher + "\\s[^\\n]*Enc=[^(\\n]*\\((\\d+)\\)")))
        << table;
    // Group 2, because group 1 is the line-start alternative.
    EXPECT_EQ(dataBits, std::stoi(match[2]));
}

// The host's chain ends in a CA that nothing trusts: with a pin only the host's own
// certificate counts.
TEST_F(SslHandlerTest, PinsDecideWhichHostCertificatesConnect)
{
    // A null pointer means that pin is not given to InitCertificates.
    struct Case {
        const char* name;
        const std::wstring* kmcert;
        const std::wstring* cacert;
        bool connects;
    };
    // A matching cacert pin connects even when the kmcert pin is wrong. A wrong kmcert pin alone,
    // or two wrong pins, is refused.
    const Case cases[] = {
        {"kmcert matches", &certs.hostHex, nullptr, true},
        {"cacert matches, kmcert wrong", &certs.otherHex, &certs.hostHex, true},
        {"only cacert, matching", nullptr, &certs.hostHex, true},
        {"kmcert wrong", &certs.otherHex, nullptr, false},
        {"both wrong", &certs.otherHex, &certs.otherHex, false},
    };
    OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    for (const Case& c : cases) {
        LoopbackTransport transport;
        CSSLHandler handler(nullptr);
        // Every case opens a new connection to the same server. Each handler is closed at the end
        // of its pass, because s_server serves one connection at a time.
        const int result = Connect(handler, transport, server.Port(), c.kmcert ? c.kmcert->c_str() : nullptr,
                                   c.cacert ? c.cacert->c_str() : nullptr);
        if (c.connects) {
            EXPECT_EQ(result, 1) << c.name << ": " << transport.ErrorText();
            EXPECT_TRUE(WriteText(handler, "pin\n")) << c.name;
            EXPECT_EQ(ReadLine(handler), "nip\n") << c.name;
        } else {
            // Create gives 0 for a refused handshake. The error's place shows that the verify
            // callback set the first error.
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_EQ(transport.ErrorText(), kInvalidCertificate) << c.name;
            EXPECT_EQ(transport.ErrorPlace(), "SSL_Verify_Callback") << c.name;
            // The socket then adds "The certificates received do not match our
            // certificate store." and the man-in-the-middle warning.
            EXPECT_EQ(handler.IsCertOK(), 0) << c.name;
        }
        handler.Close(1);
    }
}

// The pin is the whole check: a pinned certificate connects whatever its dates, and the
// same certificate without a pin does not.
TEST_F(SslHandlerTest, APinnedCertificateConnectsWhateverItsDates)
{
    OpenSslServer server;
    // The server presents the self-signed expired certificate instead of the host's. Start adds no
    // certificate of its own when the extra options contain -cert.
    ASSERT_TRUE(server.Start({"-cert", certs.expiredCert.string(), "-key", certs.expiredKey.string()}));
    // The pinned pass runs first, then the unpinned one. The cast gives the braced list a single
    // element type.
    for (const std::wstring* pin : {&certs.expiredHex, static_cast<const std::wstring*>(nullptr)}) {
        LoopbackTransport transport("localhost");
        CSSLHandler handler(nullptr);
        const int result = Connect(handler, transport, server.Port(), pin ? pin->c_str() : nullptr, nullptr);
        if (pin) {
            ASSERT_EQ(result, 1) << transport.ErrorText();
            EXPECT_TRUE(WriteText(handler, "old\n"));
            EXPECT_EQ(ReadLine(handler), "dlo\n");
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(transport.ErrorText(), kInvalidCertificate);
        }
        handler.Close(1);
    }
}

TEST_F(SslHandlerTest, WithoutPinTheChainAndTheHostNameAreVerified)
{
    OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    {
        // The test CA is not among the system's trusted certificates.
        LoopbackTransport transport("localhost");
        CSSLHandler handler(nullptr);
        // Without pins the system's store decides, and it does not hold the test CA, so the
        // handshake is refused.
        EXPECT_EQ(Connect(handler, transport, server.Port(), nullptr, nullptr), 0);
        EXPECT_EQ(transport.ErrorText(), kInvalidCertificate);
        EXPECT_EQ(handler.IsCertOK(), 0);
    }

    // Trusting the test CA (the library reads this variable when the context is made).
    CSSLHandler::SSL_Cleanup();
    ASSERT_EQ(setenv("SSL_CERT_FILE", certs.caCert.c_str(), 1), 0);
    ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
    struct Case {
        const char* requestedHost;
        bool connects;
    };
    // Only the names in the host certificate's subjectAltName connect: localhost and 127.0.0.1.
    // Another name, another address or an empty name is refused.
    const Case cases[] = {{"localhost", true}, {"127.0.0.1", true}, {"otherhost", false}, {"127.0.0.2", false},
                          {"", false}};
    for (const Case& c : cases) {
        LoopbackTransport transport(c.requestedHost);
        CSSLHandler handler(nullptr);
        const int result = Connect(handler, transport, server.Port(), nullptr, nullptr);
        EXPECT_EQ(result, c.connects ? 1 : 0) << c.requestedHost << ": " << transport.ErrorText();
        if (!c.connects) {
            EXPECT_EQ(transport.ErrorText(), kInvalidCertificate) << c.requestedHost;
        }
        handler.Close(1);
    }

    // A self-signed certificate is no better without a pin.
    OpenSslServer selfSigned;
    ASSERT_TRUE(selfSigned.Start({"-cert", certs.otherCert.string(), "-key", certs.otherKey.string()}));
    LoopbackTransport transport("localhost");
    CSSLHandler handler(nullptr);
    // otherCert is self-signed rather than issued by the test CA, so it fails even with
    // SSL_CERT_FILE naming that CA.
    EXPECT_EQ(Connect(handler, transport, selfSigned.Port(), nullptr, nullptr), 0);
    EXPECT_EQ(transport.ErrorText(), kInvalidCertificate);
    // The environment outlives the test, so the variable is removed to keep later tests from
    // trusting the test CA.
    unsetenv("SSL_CERT_FILE");
}

TEST_F(SslHandlerTest, OldProtocolsAndAnonymousSuitesAreRefused)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool withCertificate;
    };
    // SECLEVEL=0 lets s_server offer the old protocols and the anonymous suites at all. The
    // anonymous case runs without a certificate because those suites carry none. TLS 1.3 is
    // switched off there because -cipher does not restrict TLS 1.3 suites.
    const Case cases[] = {
        {"TLS 1.1 only", {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}, true},
        {"TLS 1.0 only", {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"}, true},
        {"anonymous suites only", {"-no_tls1_3", "-cipher", "aNULL@SECLEVEL=0"}, false},
    };
    for (const Case& c : cases) {
        OpenSslServer server;
        ASSERT_TRUE(server.Start(c.options, c.withCertificate)) << c.name;
        // The result is the same with and without a pin, because the refusal comes before any
        // certificate is checked.
        for (const std::wstring* pin : {&certs.hostHex, static_cast<const std::wstring*>(nullptr)}) {
            LoopbackTransport transport;
            CSSLHandler handler(nullptr);
            EXPECT_EQ(Connect(handler, transport, server.Port(), pin ? pin->c_str() : nullptr, nullptr), 0) << c.name;
            // The library's own reason, since no certificate was ever looked at.
            EXPECT_FALSE(transport.ErrorText().empty()) << c.name;
            // The place is SSL_do_handshake, not the verify callback.
            EXPECT_EQ(transport.ErrorPlace(), "SSL_do_handshake") << c.name << ": " << transport.ErrorText();
        }
    }
}

TEST_F(SslHandlerTest, SecondConnectionResumesTheFirstOnesSessionAndChecksThePinAgain)
{
    // The test runs once with the default TLS 1.3 and once with TLS 1.2 forced, because the two
    // protocols resume sessions in different ways.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-no_tls1_3"}}) {
        const std::string protocol = options.empty() ? "TLS 1.3" : "TLS 1.2";
        OpenSslServer server;
        ASSERT_TRUE(server.Start(options)) << protocol;

        SSL_SESSION* session = nullptr;
        {
            LoopbackTransport transport;
            CSSLHandler handler(nullptr);
            ASSERT_EQ(Connect(handler, transport, server.Port(), certs.hostHex.c_str(), nullptr), 1) << protocol;
            EXPECT_EQ(handler.SessionReused(), 0);
            // The host's session tickets arrive with its first answer.
            ASSERT_TRUE(WriteText(handler, "first\n"));
            ASSERT_EQ(ReadLine(handler), "tsrif\n");
            // The session outlives the handler. The test holds it until the SSL_SESSION_free at
            // the end of each pass.
            session = handler.GetSession();
            ASSERT_NE(session, nullptr);
            handler.Close(1);
        }
        {
            LoopbackTransport transport;
            CSSLHandler handler(nullptr);
            // The second connection hands the saved session to Create, so the handshake can resume
            // it.
            ASSERT_EQ(Connect(handler, transport, server.Port(), certs.hostHex.c_str(), nullptr, session), 1)
                << protocol << ": " << transport.ErrorText();
            EXPECT_EQ(handler.SessionReused(), 1) << protocol;
            EXPECT_EQ(Utf8(handler.GetSubjectName()), "localhost");
            ASSERT_TRUE(WriteText(handler, "second\n"));
            EXPECT_EQ(ReadLine(handler), "dnoces\n");
            handler.Close(1);
        }
        {
            // The resumed session's certificate is held to the pin like a new one.
            LoopbackTransport transport;
            CSSLHandler handler(nullptr);
            // With the saved session but the wrong pin, the result matches a fresh handshake with
            // that pin: refused, with the same error text.
            EXPECT_EQ(Connect(handler, transport, server.Port(), certs.otherHex.c_str(), nullptr, session), 0)
                << protocol;
            EXPECT_EQ(transport.ErrorText(), kInvalidCertificate);
            EXPECT_EQ(handler.IsCertOK(), 0);
        }
        SSL_SESSION_free(session);
    }
}

TEST_F(SslHandlerTest, ReconnectResumesOnlyWhenTheHostDoes)
{
    struct Case {
        const char* mode;
        int reconnected;
        const char* peerSays;
    };
    // In "resume" mode the peer resumes on the new handshake, so Reconnect and SessionReused give
    // 1. In "fresh" mode it forces a full handshake, so both give 0.
    const Case cases[] = {{"resume", 1, "reused"}, {"fresh", 0, "full"}};
    for (const Case& c : cases) {
        RehandshakePeer peer;
        ASSERT_TRUE(peer.Start(c.mode)) << c.mode;
        LoopbackTransport transport;
        CSSLHandler handler(nullptr);
        ASSERT_EQ(Connect(handler, transport, peer.Port(), certs.hostHex.c_str(), nullptr), 1) << c.mode;
        ASSERT_TRUE(WriteText(handler, "one\n"));
        // The peer answers each line with "ANSWER " in front of it.
        ASSERT_EQ(ReadLine(handler), "ANSWER one\n") << c.mode;

        EXPECT_EQ(handler.Reconnect(), c.reconnected) << c.mode << ": " << transport.ErrorText();
        // Either way a new handshake took place on the same connection.
        EXPECT_EQ(handler.IsEstablished(), 1) << c.mode;
        EXPECT_EQ(handler.SessionReused(), c.reconnected) << c.mode;
        ASSERT_TRUE(WriteText(handler, "two\n"));
        EXPECT_EQ(ReadLine(handler), "ANSWER two\n") << c.mode;
        handler.Close(1);
    }
}

TEST_F(SslHandlerTest, FullCloseWaitsForTheCloseAlertOnlyBriefly)
{
    RehandshakePeer peer;
    // In "mute" mode the peer never answers the close alert.
    ASSERT_TRUE(peer.Start("mute"));
    LoopbackTransport transport;
    CSSLHandler handler(nullptr);
    ASSERT_EQ(Connect(handler, transport, peer.Port(), certs.hostHex.c_str(), nullptr), 1);
    ASSERT_TRUE(WriteText(handler, "one\n"));
    ASSERT_EQ(ReadLine(handler), "ANSWER one\n");

    const auto start = std::chrono::steady_clock::now();
    handler.Close(1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The peer stays silent for 20 seconds; the close gives up after its own bound.
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(handler.IsEstablished(), 0);
}

TEST_F(SslHandlerTest, ReaderAndWriterThreadsShareOneConnection)
{
    OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    LoopbackTransport transport;
    CSSLHandler handler(nullptr);
    ASSERT_EQ(Connect(handler, transport, server.Port(), certs.hostHex.c_str(), nullptr), 1);

    // Line lengths vary with i % 50, so records of many sizes pass in both directions while the
    // other thread is active.
    constexpr int kLines = 300;
    std::vector<std::string> received;
    // The reader waits on the transport before the writer has sent anything.
    std::thread reader([&] {
        for (int i = 0; i < kLines; ++i) {
            // The reader stops at the first failed line, and the size check then reports how many
            // lines arrived.
            const std::string line = ReadLine(handler);
            if (line.empty())
                return;
            received.push_back(line);
        }
    });
    // The sleep lets the reader block in Read before the writer starts writing through the same
    // handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i)
            if (!WriteText(handler, "line-" + std::to_string(i) + "-" + std::string(i % 50, 'x') + "\n"))
                return;
    });
    writer.join();
    reader.join();

    ASSERT_EQ(received.size(), static_cast<size_t>(kLines)) << transport.ErrorText();
    for (int i = 0; i < kLines; ++i) {
        // For i = 2 the line sent is "line-2-xx" and the one expected back is "xx-2-enil" followed
        // by "\n".
        std::string expected = "line-" + std::to_string(i) + "-" + std::string(i % 50, 'x');
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(received[i], expected + "\n");
    }
    handler.Close(1);
}

TEST_F(SslHandlerTest, AbortStopsEverythingAndReleasesABlockedReader)
{
    OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    LoopbackTransport transport;
    CSSLHandler handler(nullptr);
    ASSERT_EQ(Connect(handler, transport, server.Port(), certs.hostHex.c_str(), nullptr), 1);

    // The value starts at 1, so the check fails unless Read stores a result of 0 or less.
    int readResult = 1;
    std::thread reader([&] {
        char c = 0;
        // kSslWaitForever makes PollTimeout pass -1, so poll has no limit and only the shutdown
        // below can end this read.
        readResult = handler.Read(&c, 1, kSslWaitForever);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // As the socket aborts: the transport first, then the handler.
    transport.Shutdown();
    handler.Abort();
    reader.join();
    EXPECT_LE(readResult, 0);
    EXPECT_EQ(handler.IsEstablished(), 0);
    EXPECT_LT(handler.Write("x", 1, 1000), 0);
    handler.Close(1);  // nothing left to close
}

}  // namespace
