// Without a pin the host's certificate must name the host that was asked for: a chain
// root -> intermediate -> host served by `openssl s_server`, the root trusted through
// SSL_CERT_FILE, connected by CKMCSocket::Create directly and through tinyproxy's
// CONNECT tunnel. A name is checked as a DNS name, an address literal as an address;
// neither the address a name resolved to nor the proxy's address counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "http_connect_test_support.h"
#include "loopback.h"
#include "recording_context.h"
#include "ssl_test_support.h"
#include "tinyproxy_fixture.h"
#include "transport/http_connect_request.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

using ssl_test::ChainCertificates;
using ssl_test::Utf8;

namespace {

constexpr wchar_t kInvalidCertificate[] = L"Invalid certificate received from the server";

enum class HostCertificate { DnsOnly, AddressAndOtherName, DnsOnlyWithoutIntermediate };

class CertificateNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(chain.ok) << "openssl could not make the chain certificates";
        CKMCException::ClearException();
        // The library reads the trusted certificates when the context is made.
        ASSERT_EQ(setenv("SSL_CERT_FILE", chain.rootCert.c_str(), 1), 0);
        ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
        context.LoadMsgs();
        context.m_bSSL = 1;
        ASSERT_TRUE(Serve(dnsOnly, chain.dnsHostCert, chain.dnsHostKey, true));
        ASSERT_TRUE(Serve(addressAndOtherName, chain.ipHostCert, chain.ipHostKey, true));
        ASSERT_TRUE(Serve(dnsOnlyWithoutIntermediate, chain.dnsHostCert, chain.dnsHostKey, false));
    }
    void TearDown() override
    {
        CSSLHandler::SSL_Cleanup();
        unsetenv("SSL_CERT_FILE");
        CKMCException::ClearException();
    }

    static bool Serve(ssl_test::OpenSslServer& server, const std::filesystem::path& cert,
                      const std::filesystem::path& key, bool sendIntermediate)
    {
        std::vector<std::string> options = {"-cert", cert.string(), "-key", key.string()};
        if (sendIntermediate)
            options.insert(options.end(), {"-cert_chain", ChainCertificates::Get().intermediateCert.string()});
        return server.Start(options);
    }

    int PortOf(HostCertificate certificate) const
    {
        switch (certificate) {
        case HostCertificate::DnsOnly:
            return dnsOnly.Port();
        case HostCertificate::AddressAndOtherName:
            return addressAndOtherName.Port();
        case HostCertificate::DnsOnlyWithoutIntermediate:
            return dnsOnlyWithoutIntermediate.Port();
        }
        return 0;
    }

    struct Case {
        const char* name;
        HostCertificate certificate;
        const char* host;
        bool connects;
    };

    // Create without a pin; a connection must carry a line through s_server's reversing
    // echo, a refusal must be the certificate's.
    void Check(const Case& c, const char* road)
    {
        SCOPED_TRACE(std::string(road) + ": " + c.name);
        context.lines.clear();
        CKMCSocket socket(&context, 1);
        const int result = socket.Create(c.host, static_cast<unsigned>(PortOf(c.certificate)), 1, L"", L"", nullptr);
        ASSERT_EQ(result, c.connects ? 1 : 0) << Utf8(socket.GetErrorText());
        if (c.connects) {
            EXPECT_EQ(socket.WriteOS(L"name\n"), 5);
            EXPECT_EQ(std::wstring(socket.ReadIS().GetString()), L"eman");
            EXPECT_EQ(CKMCException::GetException(), nullptr);
            EXPECT_TRUE(context.Logged(L"Host SSL certificate verified."));
        } else {
            EXPECT_EQ(std::wstring(socket.GetErrorText().GetString()), kInvalidCertificate);
            EXPECT_TRUE(context.Logged(L"The certificates received do not match our certificate store."));
            EXPECT_EQ(socket.GetSocket(), INVALID_SOCKET);
        }
        CKMCException::ClearException();
    }

    const ChainCertificates& chain = ChainCertificates::Get();
    transport_test::RecordingContext context;
    ssl_test::OpenSslServer dnsOnly;
    ssl_test::OpenSslServer addressAndOtherName;
    ssl_test::OpenSslServer dnsOnlyWithoutIntermediate;
};

}  // namespace

TEST_F(CertificateNameTest, DirectlyTheRequestedNameOrAddressMustBeInTheCertificate)
{
    const Case cases[] = {
        {"a DNS-only certificate names localhost", HostCertificate::DnsOnly, "localhost", true},
        {"the same asked for by address", HostCertificate::DnsOnly, "127.0.0.1", false},
        // localhost resolves to 127.0.0.1, which the certificate lists: not enough.
        {"a name that only resolves to the certificate's address", HostCertificate::AddressAndOtherName, "localhost",
         false},
        {"an address literal matches the IP entry", HostCertificate::AddressAndOtherName, "127.0.0.1", true},
        {"an inet_addr form of that address", HostCertificate::AddressAndOtherName, "127.1", true},
        {"the host skips two leading backslashes", HostCertificate::DnsOnly, "\\\\localhost", true},
        {"the intermediate is needed to reach the root", HostCertificate::DnsOnlyWithoutIntermediate, "localhost",
         false},
    };
    for (const Case& c : cases)
        Check(c, "direct");
}

TEST_F(CertificateNameTest, ThroughTheProxyTheRequestedNameCountsNotTheProxysAddress)
{
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    TinyproxyProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.Start("user", "password", {dnsOnly.Port(), addressAndOtherName.Port()})) << tinyproxy.Log();
    // The proxy listens on 127.0.0.1, the address the second certificate lists.
    const std::wstring proxy = L"127.0.0.1:" + std::to_wstring(tinyproxy.Port());
    FixedProxySettings settings(L"http=" + proxy + L";https=" + proxy);
    TestTokenSource token({MakeBasicProxyToken("user", "password")});

    const Case cases[] = {
        {"a DNS-only certificate names localhost", HostCertificate::DnsOnly, "localhost", true},
        {"the same asked for by address", HostCertificate::DnsOnly, "127.0.0.1", false},
        {"the proxy's address is in the certificate, the name is not", HostCertificate::AddressAndOtherName,
         "localhost", false},
        {"an address literal matches the IP entry", HostCertificate::AddressAndOtherName, "127.0.0.1", true},
    };
    for (const Case& c : cases) {
        Check(c, "through the proxy");
        EXPECT_TRUE(context.LoggedPart(L"via proxy 127.0.0.1")) << c.name;
        EXPECT_FALSE(context.LoggedPart(L"Connection through proxy failed")) << c.name << "\n" << tinyproxy.Log();
    }
}

// An adopted descriptor names no host: its peer's address is what the caller reached.
TEST_F(CertificateNameTest, AnAdoptedDescriptorIsCheckedForItsPeersAddress)
{
    for (const Case& c : {Case{"address entry", HostCertificate::AddressAndOtherName, "", true},
                          Case{"DNS name only", HostCertificate::DnsOnly, "", false}}) {
        SCOPED_TRACE(c.name);
        const int fd = transport_test::ConnectLoopback(PortOf(c.certificate));
        ASSERT_GE(fd, 0);
        CKMCSocket socket(&context, 0);
        EXPECT_EQ(socket.Create(fd, 1, L"", L"", nullptr), c.connects ? 1 : 0) << Utf8(socket.GetErrorText());
        CKMCException::ClearException();
    }
}

// A resumed session was verified for the host it was made with; offered for another
// host it must name that one too.
TEST_F(CertificateNameTest, AResumedSessionIsCheckedForTheHostAskedForNow)
{
    SSL_SESSION* session = nullptr;
    {
        ssl_test::LoopbackTransport transport("localhost");
        CSSLHandler handler(nullptr);
        ASSERT_TRUE(transport.Connect(dnsOnly.Port()));
        ASSERT_EQ(handler.Create(&transport, nullptr), 1) << transport.ErrorText();
        // The host's session tickets arrive with its first answer.
        ASSERT_EQ(handler.Write("ab\n", 3, 10000), 3);
        char reply[3] = {};
        for (int got = 0; got < 3;) {
            const int n = handler.Read(reply + got, 3 - got, 10000);
            ASSERT_GT(n, 0);
            got += n;
        }
        session = handler.GetSession();
        ASSERT_NE(session, nullptr);
        handler.Close(1);
    }
    struct Resume {
        const char* host;
        int created;
    };
    for (const Resume& r : {Resume{"localhost", 1}, Resume{"127.0.0.1", 0}}) {
        ssl_test::LoopbackTransport transport(r.host);
        CSSLHandler handler(nullptr);
        ASSERT_TRUE(transport.Connect(dnsOnly.Port()));
        EXPECT_EQ(handler.Create(&transport, session), r.created) << r.host << ": " << transport.ErrorText();
        // Refused or not, the host resumed the session: the name was checked on the
        // resumed connection itself.
        EXPECT_EQ(handler.SessionReused(), 1) << r.host;
        if (!r.created) {
            EXPECT_EQ(transport.ErrorText(), Utf8(CString(kInvalidCertificate))) << r.host;
        }
        handler.Close(1);
    }
    SSL_SESSION_free(session);
}
