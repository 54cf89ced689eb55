// The takeover against the TLS test host: a session's main connection, made through
// the relay, moves over to a direct connection (TCP, or xtcp over a punched path) while
// numbered streams run both ways; the "SYNC" exchange and its refusal, a refused
// takeover followed by the next attempt, the host ending the relay without a close
// alert, and the main socket's destruction while the takeover thread waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "recording_context.h"
#include "recording_log.h"
#include "support/nat_namespaces.h"
#include "support/waits.h"
#include "testhost_fixture.h"
#include "tinyproxy_fixture.h"
#include "http_connect_test_support.h"
#include "transport/direct_path.h"
#include "transport/http_connect_request.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"
#include "transport/xtcp_refcount.h"

using transport_test::Mediator;
using transport_test::Script;
using transport_test::TestHost;
using transport_test::operator+;
using Clock = std::chrono::steady_clock;

namespace {

constexpr wchar_t kSid[] = L"00112233445566778899AABBCCDDEEFF";
constexpr char kSidText[] = "00112233445566778899AABBCCDDEEFF";
constexpr DWORD kCid = 4242;
constexpr unsigned kWordsPerChunk = 1024;

long long Ms(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The client's half of the host's numbered streams on one socket: a reader that checks
// that the host's numbers count up from 0 without a gap or a repeat, and a writer that
// sends its own numbers (paced, or as fast as the connection takes them).
class NumberedStreams {
public:
    explicit NumberedStreams(CKMCSocket& socket) : m_socket(socket) {}
    ~NumberedStreams() { Stop(); }

    void Start(int writePauseMs = 5)
    {
        m_pauseMs = writePauseMs;
        m_reader = std::thread([this] { ReadLoop(); });
        m_writer = std::thread([this] { WriteLoop(); });
    }
    // Both threads end (the reader after the host's next numbers).
    void Stop()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
        if (m_reader.joinable())
            m_reader.join();
    }
    uint64_t Read() const { return m_read; }
    uint64_t Written() const { return m_written; }
    const std::string& Error() const { return m_error; }
    // Waits until the reader (or the writer) has got this far; false on time-out or failure.
    bool ReadAtLeast(uint64_t words, int timeoutMs) { return WaitFor(m_read, words, timeoutMs); }
    bool WrittenAtLeast(uint64_t words, int timeoutMs) { return WaitFor(m_written, words, timeoutMs); }
    // From now on the writer sends without pauses until it has written `words` in all.
    void WriteFlatOutUntil(uint64_t words)
    {
        m_limit = words;
        m_pauseMs = 0;
    }

private:
    bool WaitFor(const std::atomic<uint64_t>& counter, uint64_t words, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (counter < words && !m_failed && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return counter >= words;
    }
    void Fail(const std::string& what)
    {
        if (!m_failed.exchange(true))
            m_error = what;
    }
    void ReadLoop()
    {
        std::vector<unsigned char> buffer(kWordsPerChunk * 4);
        while (!m_stop && !m_failed) {
            if (!m_socket.RecvAll(buffer.data(), static_cast<int>(buffer.size()))) {
                CKMCException* pending = CKMCException::GetException();
                Fail("read failed after " + std::to_string(m_read) + " words" +
                     (pending ? ": " + ssl_test_text(pending->GetMessageW()) : std::string()));
                CKMCException::ClearException();
                return;
            }
            for (unsigned i = 0; i < kWordsPerChunk; ++i) {
                const uint32_t word = static_cast<uint32_t>(buffer[4 * i] << 24 | buffer[4 * i + 1] << 16 |
                                                            buffer[4 * i + 2] << 8 | buffer[4 * i + 3]);
                if (word != static_cast<uint32_t>(m_read)) {
                    Fail("word " + std::to_string(m_read) + " read as " + std::to_string(word));
                    return;
                }
                ++m_read;
            }
        }
    }
    void WriteLoop()
    {
        std::vector<unsigned char> buffer(kWordsPerChunk * 4);
        while (!m_stop && !m_failed && m_written < m_limit) {
            for (unsigned i = 0; i < kWordsPerChunk; ++i) {
                const uint32_t word = static_cast<uint32_t>(m_written + i);
                buffer[4 * i] = static_cast<unsigned char>(word >> 24);
                buffer[4 * i + 1] = static_cast<unsigned char>(word >> 16);
                buffer[4 * i + 2] = static_cast<unsigned char>(word >> 8);
                buffer[4 * i + 3] = static_cast<unsigned char>(word);
            }
            if (m_socket.Send(buffer.data(), static_cast<ULONG>(buffer.size())) != static_cast<int>(buffer.size())) {
                Fail("write failed after " + std::to_string(m_written) + " words");
                CKMCException::ClearException();
                return;
            }
            m_written += kWordsPerChunk;
            if (m_pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs.load()));
        }
    }
    static std::string ssl_test_text(const CString& text)
    {
        std::string out;
        for (const wchar_t c : std::wstring(text.GetString()))
            out += c < 128 ? static_cast<char>(c) : '?';
        return out;
    }

    CKMCSocket& m_socket;
    std::thread m_reader, m_writer;
    std::atomic<bool> m_stop{false}, m_failed{false};
    std::atomic<uint64_t> m_read{0}, m_written{0}, m_limit{UINT64_MAX};
    std::atomic<int> m_pauseMs{5};
    std::string m_error;
};

// The number after "name=" in an event's text, or -1.
long long Field(const std::string& text, const std::string& name)
{
    const size_t at = text.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + name.size() + 2));
}

class TakeoverTest : public ::testing::Test {
protected:
    void SetUp() override { transport_test::PrepareNatContext(context, L"takeover-sid", kCid, kSid, 2); }
    void TearDown() override
    {
        // No takeover work outlives a test.
        EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
        EXPECT_EQ(XTCPReferences(), 0);
    }
    void Start(const std::vector<std::string>& options)
    {
        host = std::make_unique<TestHost>(options);
        context.m_nPort = static_cast<DWORD>(host->port());
        context.m_strKMCert = CString(std::wstring(host->cert().begin(), host->cert().end()).c_str());
    }
    // The session's connection through the relay, as the session thread makes it.
    std::unique_ptr<CKMCSocket> Connect()
    {
        std::unique_ptr<CKMCSocket> socket(context.ConnectSocket());
        EXPECT_TRUE(socket);
        EXPECT_EQ(CKMCException::GetException(), nullptr);
        if (socket) {
            EXPECT_EQ(host->Event("SETCID"), "1 " + std::to_string(kCid));
        }
        return socket;
    }
    // One line through the host's echo.
    std::string Echo(CKMCSocket& socket, const wchar_t* line)
    {
        socket.WriteOS(CString(line) + L"\n");
        const CString reply = socket.ReadIS();
        std::string text;
        for (const wchar_t c : std::wstring(reply.GetString()))
            text += static_cast<char>(c);
        CKMCException::ClearException();
        return text;
    }
    bool LoggedHandoff() { return context.LoggedPart(L"Handoff connection active ("); }
    // The session's connection, with the takeover thread waiting for a "SYNC" reply that
    // the host never sends.
    void WaitInASilentSync(std::unique_ptr<CKMCSocket>& socket)
    {
        Start(std::vector<std::string>{"--sync-reply", "none"} + Script({"TCPCONN listen timeout=300"}));
        socket = Connect();
        ASSERT_TRUE(socket);
        ASSERT_NE(context.TryP2P(), nullptr);
        EXPECT_EQ(host->Event("GOT"), "2 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
        EXPECT_EQ(host->Event("GOT"), "3 SYNC");
    }

    transport_test::RecordingContext context;
    transport_test::RecordingLog log;
    std::unique_ptr<TestHost> host;
};

// The host's numbers and the client's run on the relay, the session moves over to a
// direct TCP connection, and both streams go on there without a gap or a repeat. At
// level 1 the switch comes a second after "OK" without "SYNC" (which the host, told
// the level, would read as a broken stream); at level 2 "SYNC" goes both ways first.
TEST_F(TakeoverTest, NumberedStreamsCarryOnOverTheDirectConnection)
{
    for (const int level : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        context.lines.clear();
        context.m_nTakeoverLevel = level;
        Start(std::vector<std::string>{"--takeover-level", std::to_string(level)} + Script({"TCPCONN listen timeout=300"}));
        std::unique_ptr<CKMCSocket> socket = Connect();
        ASSERT_TRUE(socket);
        socket->WriteOS(L"STREAM 4096 10\n");
        NumberedStreams streams(*socket);
        streams.Start();
        ASSERT_TRUE(streams.ReadAtLeast(10 * kWordsPerChunk, km_test::kProcessWaitMs)) << streams.Error();

        // The switch's pause and the old connection's end are timed from here, before the
        // events they follow: the lines that tell of those events may be read late.
        const auto tried = Clock::now();
        HANDLE thread = context.TryP2P();
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(context.TryP2P(), thread);  // one takeover at a time
        EXPECT_EQ(host->Event("TAKEOVER"), "3 cid=" + std::to_string(kCid) + " sid=unchecked");
        if (level >= 2) {
            EXPECT_EQ(host->Event("GOT"), "3 SYNC");
        }
        EXPECT_EQ(host->Event("OFFERED"), "1 to=3");
        EXPECT_EQ(host->Event("SWITCHED"), "1 to=3 end=close_notify");
        if (level < 2) {
            EXPECT_GE(Ms(Clock::now() - tried), 900);
        }
        EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
        EXPECT_TRUE(LoggedHandoff());
        EXPECT_FALSE(log.Contains(L"Takeover sync failed"));

        // Well past the switch, both ways.
        const uint64_t read = streams.Read(), written = streams.Written();
        EXPECT_TRUE(streams.ReadAtLeast(read + 20 * kWordsPerChunk, km_test::kProcessWaitMs)) << streams.Error();
        EXPECT_TRUE(streams.WrittenAtLeast(written + 20 * kWordsPerChunk, km_test::kProcessWaitMs)) << streams.Error();
        EXPECT_TRUE(log.Contains(L"Takeover complete, closing original connection."));
        EXPECT_EQ(socket->GetAddressText().Left(4), CString(L"TCP "));
        if (level >= 2) {
            // The old connection is closed ten seconds after the switch.
            EXPECT_TRUE(km_test::WaitUntil(
                [&] { return log.Contains(L"Takeover complete, original connection closed."); },
                km_test::kProcessWaitMs, 50));
            EXPECT_GE(Ms(Clock::now() - tried), static_cast<long long>(CKMCSocket::kOldConnectionLingerMs));
        }
        streams.Stop();
        EXPECT_EQ(streams.Error(), "");
        const uint64_t sent = streams.Written();
        // Within ten seconds of the switch the destruction itself closes the old connection.
        socket.reset();
        const std::string in = host->Event("STREAMIN");
        EXPECT_EQ(in.substr(0, 2), "1 ");
        EXPECT_NE(in.find(" order=ok "), std::string::npos) << in;
        EXPECT_EQ(Field(in, "words"), static_cast<long long>(sent)) << in;
        // Both connections carried the client's numbers: first the relay (1), then the direct one (3).
        EXPECT_NE(in.find("connections=1:"), std::string::npos) << in;
        EXPECT_NE(in.find(",3:"), std::string::npos) << in;
        const std::string out = host->Event("STREAMOUT");
        EXPECT_NE(out.find(",3:"), std::string::npos) << out;
        host.reset();
    }
}

// "SYNC\r" is not "SYNC": the takeover is refused, the negotiation goes on with the next
// command, and the session stays on the relay.
TEST_F(TakeoverTest, SyncAnsweredWithACarriageReturnIsRefused)
{
    Start(std::vector<std::string>{"--sync-reply", "SYNC\\r", "--echo"} + Script({"TCPCONN listen timeout=300", "PING", "CLOSE"}));
    std::unique_ptr<CKMCSocket> socket = Connect();
    ASSERT_TRUE(socket);
    ASSERT_NE(context.TryP2P(), nullptr);
    EXPECT_EQ(host->Event("GOT"), "2 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE");
    EXPECT_EQ(host->Event("GOT"), "3 SYNC");
    EXPECT_EQ(host->Event("GOT"), "2 PONG");
    EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
    EXPECT_TRUE(log.Contains(L"Takeover sync failed. SYNC\r"));
    EXPECT_FALSE(LoggedHandoff());
    EXPECT_EQ(Echo(*socket, L"still here"), "still here");
    EXPECT_EQ(host->Event("LINE"), "1 'still here'");
    EXPECT_EQ(host->Event("SWITCHED", 200), "");
}

// The host ends the relay with a bare FIN: OpenSSL 3 reports "unexpected eof", and the
// session moves over all the same.
TEST_F(TakeoverTest, RelayEndedWithoutCloseAlertStillSwitches)
{
    Start(std::vector<std::string>{"--relay-end", "fin", "--echo"} + Script({"TCPCONN listen timeout=300"}));
    std::unique_ptr<CKMCSocket> socket = Connect();
    ASSERT_TRUE(socket);
    ASSERT_NE(context.TryP2P(), nullptr);
    EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
    EXPECT_TRUE(LoggedHandoff());
    // Sent on the direct connection; the reply comes there once the relay's end is read.
    EXPECT_EQ(Echo(*socket, L"after the switch"), "after the switch");
    EXPECT_EQ(host->Event("SWITCHED"), "1 to=3 end=fin");
    EXPECT_EQ(host->Event("LINE"), "1 'after the switch'");
    EXPECT_TRUE(log.Contains(L"Takeover complete, closing original connection."));
}

// A session that never reached the host's acceptance of a takeover: "NATUDP" 0 starts
// no thread, and neither does level 0.
TEST_F(TakeoverTest, NoThreadWithoutNatTraversalOrAtLevelZero)
{
    context.m_bNatUdp = 0;
    EXPECT_EQ(context.TryP2P(), nullptr);
    context.m_bNatUdp = 1;
    context.m_nTakeoverLevel = 0;
    EXPECT_EQ(context.TryP2P(), nullptr);
    EXPECT_TRUE(context.WaitForTakeoverThread(0));
}

// The host answers "SYNC" with nothing: destroying the main socket meanwhile (the GUI
// thread at the end of the session) aborts the direct socket and returns at once.
TEST_F(TakeoverTest, DestroyingTheMainSocketDuringASilentSyncDoesNotWaitForItsTimeOut)
{
    std::unique_ptr<CKMCSocket> socket;
    ASSERT_NO_FATAL_FAILURE(WaitInASilentSync(socket));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    socket.reset();
    EXPECT_LT(Ms(Clock::now() - start), static_cast<long long>(CKMCSocket::kSyncTimeoutMs));
    // The destruction waits for the thread a bounded moment only; the thread ends on the drop.
    EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kThreadWaitMs));
    EXPECT_FALSE(LoggedHandoff());
}

// The same while the session is closed from the GUI thread, which must not wait on the
// host: the close ends the switch (the direct socket is aborted before it returns)
// instead of waiting for the sync's time-out on the socket's send lock.
TEST_F(TakeoverTest, ClosingTheMainSocketWithoutWaitingDuringASilentSyncEndsTheSwitch)
{
    std::unique_ptr<CKMCSocket> socket;
    ASSERT_NO_FATAL_FAILURE(WaitInASilentSync(socket));
    EXPECT_FALSE(log.Contains(L"TCP abort."));
    socket->CloseWithoutWaiting();
    EXPECT_TRUE(log.Contains(L"TCP abort.")) << "the close waited for the switch instead of ending it";
    socket.reset();
    EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kThreadWaitMs));
    EXPECT_FALSE(LoggedHandoff());
}

// A switch that starts while a close runs (here: once the close has dealt with the
// takeovers, before it takes the socket's locks) is refused at once: its wait for the
// host's "SYNC" would hold the send lock that the close is about to take.
TEST_F(TakeoverTest, ASwitchStartingDuringACloseIsRefusedAtOnce)
{
    Start(std::vector<std::string>{"--sync-reply", "none"} + Script({"TCPCONN listen timeout=300"}));
    std::unique_ptr<CKMCSocket> socket = Connect();
    ASSERT_TRUE(socket);
    std::string direct;
    const std::function<void()> startSwitch = [&] {
        EXPECT_NE(context.TryP2P(), nullptr);
        EXPECT_EQ(host->Event("TAKEOVER").substr(0, 2), "3 ");
        // The host reads "SYNC" on the direct connection, or its end when the refused
        // socket is replaced.
        direct = host->NextEventOf({"GOT 3 ", "CLOSED 3 "});
    };
    socket->m_afterCloseLooksAtTakeover = &startSwitch;
    socket->CloseWithoutWaiting();
    socket->m_afterCloseLooksAtTakeover = nullptr;
    EXPECT_EQ(direct.rfind("CLOSED 3 ", 0), 0u) << "a switch began on the closing socket: " << direct;
    EXPECT_FALSE(log.Contains(L"Takeover socket registered"));
    EXPECT_FALSE(log.Contains(L"Takeover sync failed")) << "the close waited for the switch's time-out";
    socket.reset();
    EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
    EXPECT_FALSE(LoggedHandoff());
}

// The main socket adopts the direct one and the session reads the relay's end, so the
// switch deletes the socket it adopted; then, before the takeover thread is back from
// the switch, the session is closed without waiting or dropped. Neither may reach the
// deleted socket (ASan reports a use after free if one does).
TEST_F(TakeoverTest, AnEndRightAfterTheSwitchLeavesTheAdoptedSocketAlone)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "closed without waiting");
        Start(std::vector<std::string>{"--echo"} + Script({"TCPCONN listen timeout=300"}));
        std::unique_ptr<CKMCSocket> socket = Connect();
        ASSERT_TRUE(socket);
        const std::function<void()> endTheSession = [&] {
            EXPECT_EQ(Echo(*socket, L"after the switch"), "after the switch");
            EXPECT_TRUE(log.Contains(L"Takeover complete, closing original connection."));
            if (!drop) {
                socket->CloseWithoutWaiting();
                return;
            }
            EXPECT_EQ(context.DropConnection(0), 1);
            // The drop raises the flag under the context lock, which it holds until its
            // aborts are done: the takeover thread takes that lock next.
            EXPECT_TRUE(km_test::WaitUntil([&] { return context.m_bCancel != 0; }, km_test::kThreadWaitMs, 1));
        };
        context.m_afterMainSocketTakeover = &endTheSession;
        ASSERT_NE(context.TryP2P(), nullptr);
        EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
        context.m_afterMainSocketTakeover = nullptr;
        EXPECT_TRUE(LoggedHandoff());
        socket.reset();
        host.reset();
    }
}

class TakeoverMatchmakerTest : public TakeoverTest {
protected:
    std::vector<std::string> HostRole(const Mediator& mediator)
    {
        context.m_nMMPort = mediator.port();
        return {"--mm-server", "127.0.0.1:" + std::to_string(mediator.port()), "--mm-sid", kSidText,
                "--mm-timeout-ms", "300000", "--kmtool", KMTOOL_PATH};
    }
};

// The host refuses the first direct path, then sends "GOMM": the rendezvous starts on a
// fresh direct socket, and the session moves onto xtcp over the punched path.
TEST_F(TakeoverMatchmakerTest, RefusedDirectPathThenTheRendezvousTakesOver)
{
    Mediator mediator;
    ASSERT_GT(mediator.port(), 0);
    context.m_nMMTimeout = kMaxMatchmakerTimeoutSeconds;
    Start(HostRole(mediator) + std::vector<std::string>{"--takeover-reply", "FAIL||", "--takeover-reply", "OK||", "--echo"} +
          Script({"TCPCONN listen timeout=300", "GOMM"}));
    std::unique_ptr<CKMCSocket> socket = Connect();
    ASSERT_TRUE(socket);
    ASSERT_NE(context.TryP2P(), nullptr);
    EXPECT_EQ(host->Event("TAKEOVER").substr(0, 2), "3 ");
    EXPECT_EQ(host->Event("MM").substr(0, 11), "2 cid=" + std::to_string(kCid) + " ");
    EXPECT_EQ(host->Event("TAKEOVER").substr(0, 2), "4 ");
    EXPECT_EQ(host->Event("OFFERED"), "1 to=4");
    EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
    EXPECT_TRUE(context.LoggedPart(L"Handoff connection active (1/"));
    EXPECT_EQ(Echo(*socket, L"over xtcp"), "over xtcp");
    EXPECT_EQ(host->Event("SWITCHED"), "1 to=4 end=close_notify");
    EXPECT_EQ(socket->GetAddressText().Left(5), CString(L"XTCP "));
    EXPECT_EQ(socket->GetMMAttempt(), 1);
    EXPECT_EQ(XTCPReferences(), 1);
    socket.reset();
}

// A mediator that never answers: the takeover thread waits in the rendezvous, and the
// main socket's destruction ends that wait at once.
TEST_F(TakeoverMatchmakerTest, DestroyingTheMainSocketDuringTheRendezvousDoesNotWaitForItsTimeOut)
{
    Mediator mediator({"--silent"});
    ASSERT_GT(mediator.port(), 0);
    context.m_nMMTimeout = kMaxMatchmakerTimeoutSeconds;  // the destruction, not the time-out, ends it
    Start(HostRole(mediator) + Script({"GOMM"}));
    std::unique_ptr<CKMCSocket> socket = Connect();
    ASSERT_TRUE(socket);
    ASSERT_NE(context.TryP2P(), nullptr);
    EXPECT_NE(mediator.WaitForLine("MEDIATOR MMCONNECT"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    socket.reset();
    EXPECT_LT(Ms(Clock::now() - start), km_test::kThreadWaitMs);
    EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kThreadWaitMs));
}

// As root, the whole road: the client and the host each behind a masquerading router
// (network namespaces); a real HTTP proxy with Basic authentication and the mediator in
// the public namespace between them. The session starts through the proxy and the
// relay, then moves onto xtcp over the punched path; 20 MB sent after the switch
// arrive in order.
class TakeoverNatTest : public TakeoverTest {
protected:
    static constexpr int kHostPort = 7000;
    static constexpr int kProxyPort = 8888;

    void SetUp() override
    {
        TakeoverTest::SetUp();
        if (!network.usable())
            GTEST_SKIP() << network.why();
        if (!TinyproxyProcess::Available())
            GTEST_SKIP() << "tinyproxy is not installed";
    }
    void TearDown() override
    {
        host.reset();
        TakeoverTest::TearDown();
    }

    nattest::NatNetwork network;
};

TEST_F(TakeoverNatTest, ThroughTheProxyAndTheRelayOntoThePunchedPath)
{
    if (!network.Build({.forwardedHostTcpPort = kHostPort}))
        GTEST_SKIP() << network.why();
    Mediator mediator({"--bind", nattest::kMediatorAddress, "--allow", nattest::kPublicNetwork},
                      nattest::NamespaceLauncher(network.Public()));
    ASSERT_GT(mediator.port(), 0);
    TinyproxyProcess proxy;
    ASSERT_TRUE(proxy.Start("road", "pw-of-the-road", {kHostPort},
                            {network.Public(), nattest::kMediatorAddress, kProxyPort, nattest::kPublicNetwork}));
    const std::string mm = std::string(nattest::kMediatorAddress) + ":" + std::to_string(mediator.port());
    host = std::make_unique<TestHost>(
        std::vector<std::string>{"--bind", nattest::kHostAddress, "--port", std::to_string(kHostPort), "--mm-server",
                                 mm, "--mm-sid", kSidText, "--mm-bind", nattest::kHostAddress, "--mm-allow",
                                 nattest::kPublicNetwork, "--mm-timeout-ms", "300000", "--kmtool", KMTOOL_PATH,
                                 "--io-timeout", "60"} +
            Script({"GOMM"}),
        nattest::NamespaceLauncher(network.Host()));
    context.m_nPort = kHostPort;
    context.m_strKMCert = CString(std::wstring(host->cert().begin(), host->cert().end()).c_str());
    context.m_szHost = nattest::kRouterBPublic;
    context.m_szMMHost = nattest::kMediatorAddress;
    context.m_nMMPort = mediator.port();
    context.m_nMMTimeout = kMaxMatchmakerTimeoutSeconds;
    const std::wstring proxyAddress = L"172.31.1.1:" + std::to_wstring(kProxyPort);
    FixedProxySettings settings(L"http=" + proxyAddress + L";https=" + proxyAddress);
    TestTokenSource token({MakeBasicProxyToken("road", "pw-of-the-road")});

    std::unique_ptr<CKMCSocket> socket;
    std::unique_ptr<NumberedStreams> streams;
    {
        // Every socket of the client, the takeover thread's included, is made in here.
        nattest::ScopedNamespace inside(network.Client());
        ASSERT_TRUE(inside.entered());
        socket = Connect();
        ASSERT_TRUE(socket);
        socket->WriteOS(L"STREAM 4096 10\n");
        streams = std::make_unique<NumberedStreams>(*socket);
        streams->Start();
        ASSERT_TRUE(streams->ReadAtLeast(4 * kWordsPerChunk, km_test::kProcessWaitMs)) << streams->Error();
        ASSERT_NE(context.TryP2P(), nullptr);
        EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
    }
    EXPECT_TRUE(context.LoggedPart(L"via proxy"));
    EXPECT_TRUE(context.LoggedPart(L"Handoff connection active (1/"));
    EXPECT_EQ(host->Event("SWITCHED").substr(0, 7), "1 to=3 ");
    // 20 MB after the switch, as fast as the punched path takes them.
    const uint64_t target = streams->Written() + 20 * 1024 * 1024 / 4;
    streams->WriteFlatOutUntil(target);
    EXPECT_TRUE(streams->WrittenAtLeast(target, 300000)) << streams->Error();
    EXPECT_TRUE(streams->ReadAtLeast(streams->Read() + 4 * kWordsPerChunk, km_test::kProcessWaitMs)) << streams->Error();
    streams->Stop();
    EXPECT_EQ(streams->Error(), "");
    EXPECT_EQ(socket->GetAddressText().Left(5), CString(L"XTCP "));
    socket.reset();
    const std::string in = host->Event("STREAMIN");
    EXPECT_NE(in.find(" order=ok "), std::string::npos) << in;
    EXPECT_EQ(Field(in, "words"), static_cast<long long>(target)) << in;
    const size_t direct = in.find(",3:");
    ASSERT_NE(direct, std::string::npos) << in;
    EXPECT_GE(std::stoll(in.substr(direct + 3)), 20LL * 1024 * 1024);
    EXPECT_GE(proxy.Requests(), 2);  // the relay and the control link
}

}  // namespace
