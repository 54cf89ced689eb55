// CKMContext::ConnectSocket end to end against the TLS test host: the relay connection
// with the pinned certificate and the raw-SSL request, "SETCID" at takeover levels
// above 0, a failed relay, and a cancel while the host keeps the request waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "recording_context.h"
#include "testhost_fixture.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/negotiation_wire.h"
#include "transport/ssl_handler.h"

using transport_test::TestHost;

namespace {

using LoggingContext = transport_test::RecordingContext;

class ConnectSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKMCException::ClearException();
        CSSLHandler::SSL_Init();
        context.LoadMsgs();
        context.m_szHost = "127.0.0.1";
        context.m_bSSL = 1;
        context.m_bRawSSL = 1;
        context.m_strSessionID = L"conn-sid";
        context.m_nMMCid = 4242;
    }
    void TearDown() override
    {
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
    }
    void Pin(TestHost& host)
    {
        context.m_nPort = static_cast<DWORD>(host.port());
        context.m_strKMCert = CString(std::wstring(host.cert().begin(), host.cert().end()).c_str());
    }

    LoggingContext context;
};

TEST_F(ConnectSocketTest, RelayConnectionWithAndWithoutSetCid)
{
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        TestHost host({"--session-id", "conn-sid"});
        Pin(host);
        context.m_nTakeoverLevel = level;
        std::unique_ptr<CKMCSocket> socket(context.ConnectSocket());
        ASSERT_TRUE(socket);
        EXPECT_EQ(CKMCException::GetException(), nullptr);
        EXPECT_EQ(host.Event("RAWSSLREQ"), "1 sid=match");
        EXPECT_EQ(host.Event("RAWSSL"), "1 resumed=yes");
        // SETCID is the first line after the raw-SSL exchange, and only above level 0.
        socket->WriteOS(L"HELLO\n");
        const std::string next = host.Event(level ? "SETCID" : "LINE");
        EXPECT_EQ(next, level ? "1 4242" : "1 'HELLO'");
        EXPECT_TRUE(context.Logged(L"Connecting..."));
        EXPECT_FALSE(context.Logged(L"Connection failed."));
    }
}

TEST_F(ConnectSocketTest, FailedRelayGivesNoSocket)
{
    // A host that refuses the raw-SSL request: the connection is not used.
    TestHost host({"--rawssl-reply", "BUSY|a|b"});
    Pin(host);
    EXPECT_EQ(context.ConnectSocket(), nullptr);
    EXPECT_TRUE(context.Logged(L"Connection failed."));
    EXPECT_EQ(context.m_bConnecting, 0);

    // Nobody listening.
    context.m_nPort = 1;
    EXPECT_EQ(context.ConnectSocket(), nullptr);
    EXPECT_EQ(context.m_bConnecting, 0);
}

TEST_F(ConnectSocketTest, CancelWhileTheHostIsSilentGivesNoSocket)
{
    TestHost host({"--silent-after", "0"});
    Pin(host);
    std::thread cancel([&] {
        host.Event("RAWSSLREQ");
        context.DropConnection(0);
    });
    const auto start = std::chrono::steady_clock::now();
    CKMCSocket* socket = context.ConnectSocket();
    cancel.join();
    EXPECT_EQ(socket, nullptr);
    delete socket;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(context.Logged(L"Operation cancelled."));
    EXPECT_EQ(context.m_bCancel, 0);
}

}  // namespace
