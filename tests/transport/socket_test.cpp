// CKMCSocket over a loopback TCP pair: typed values and lines on the wire, failures as
// pending errors, the line limit, time-outs, and Abort from another thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "platform/errors/last_error.h"
#include "platform/time/monotonic_time.h"
#include "loopback.h"
#include "recording_context.h"
#include "recording_log.h"
#include "support/waits.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

using transport_test::LoopbackPair;
using transport_test::MakeLoopbackPair;
using transport_test::PeerRead;
using transport_test::PeerWrite;

// Returns the message of the pending CKMCException, or an empty string when no error is pending.
std::wstring PendingMessage()
{
    CKMCException* pending = CKMCException::GetException();
    return pending ? std::wstring(pending->GetMessageW().GetString()) : std::wstring();
}

// A context whose connection log is kept.
using LoggingContext = transport_test::RecordingContext;

class SocketTest : public ::testing::Test {
protected:
    // The socket is created plain, with no certificates and no session, over the client end of the
    // pair. The peer end is a raw descriptor through which the tests read and write the wire bytes
    // directly.
    void SetUp() override
    {
        CKMCException::ClearException();
        context.LoadMsgs();
        pair = MakeLoopbackPair();
        ASSERT_GE(pair.client, 0);
        ASSERT_GE(pair.peer, 0);
        socket = std::make_unique<CKMCSocket>(&context, 0);
        ASSERT_EQ(socket->Create(pair.client, 0, nullptr, nullptr, nullptr), 1);
    }
    // The peer is closed only if ClosePeer has not already closed it. ClosePeer sets it to -1,
    // which prevents a second close.
    void TearDown() override
    {
        socket.reset();
        if (pair.peer >= 0)
            ::close(pair.peer);
        CKMCException::ClearException();
    }
    void ClosePeer()
    {
        ::close(pair.peer);
        pair.peer = -1;
    }

    // log is declared first, so it is constructed before and destroyed after the context and
    // socket whose lines it records.
    transport_test::RecordingLog log;
    LoggingContext context;
    LoopbackPair pair;
    std::unique_ptr<CKMCSocket> socket;
};

TEST_F(SocketTest, WritesTypedValuesBigEndianAndTextAsUtf8)
{
    unsigned char raw[] = {0xDE, 0xAD, 0xBE};
    // The expected wire bytes are built as follows. 0xAB is one byte. 0x1234 is 12 34. -2 is FF
    // FE. The int is 01 02 03 04, the long is 01 through 08, and then come the three raw bytes. In
    // UTF-8, "h" is one byte, é is C3 A9, and the emoji is F0 9F 98 80, plus the newline: 8 bytes.
    // The total is 1+2+2+4+8+3+8 = 28.
    EXPECT_EQ(socket->Write(static_cast<unsigned char>(0xAB)), 1);
    EXPECT_EQ(socket->WriteShort(0x1234), 2);
    EXPECT_EQ(socket->WriteShort(-2), 2);
    EXPECT_EQ(socket->WriteInt(0x01020304), 4);
    EXPECT_EQ(socket->WriteLong(0x0102030405060708LL), 8);
    EXPECT_EQ(socket->Write(raw, 3), 3);
    EXPECT_EQ(socket->WriteOS(L"h\u00e9\U0001F600\n"), 8);
    EXPECT_EQ(socket->WriteOS(L""), 0);
    EXPECT_EQ(CKMCException::GetException(), nullptr);
    socket->Close();  // the peer then sees the end right after the bytes

    const std::string expected = std::string("\xAB\x12\x34\xFF\xFE\x01\x02\x03\x04\x01\x02\x03\x04\x05\x06\x07\x08"
                                             "\xDE\xAD\xBE"
                                             "h\xC3\xA9\xF0\x9F\x98\x80\n",
                                             28);
    // Reading 29 bytes after Close returns only the 28 bytes, which proves that nothing else was
    // written.
    EXPECT_EQ(PeerRead(pair.peer, expected.size() + 1), expected);  // and nothing more
}

TEST_F(SocketTest, ReadsTypedValuesAndLines)
{
    // The 15 bytes decode as follows. FF FE is the short -2, 01 02 03 04 is the int, seven FF
    // bytes then FE are the long -2, and 07 is the single byte. That is 2+4+8+1 = 15.
    ASSERT_TRUE(PeerWrite(pair.peer, std::string("\xFF\xFE\x01\x02\x03\x04\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE\x07", 15)));
    EXPECT_EQ(socket->ReadShort(), -2);
    EXPECT_EQ(socket->ReadInt(), 0x01020304);
    EXPECT_EQ(socket->ReadLong(), -2LL);
    EXPECT_EQ(socket->Read(), 7);

    // ReadIS ends a line only at "\n", so a "\r" before it stays in the text. It decodes UTF-8,
    // and an invalid lead byte such as FF becomes U+00FF.
    struct Case {
        std::string bytes;
        std::wstring line;
    } const cases[] = {
        {"OK\r\n", L"OK\r"},
        {"\n", L""},
        {"\xC3\xA9\n", L"\u00e9"},
        {"\xE2\x82\xAC x\n", L"\u20ac x"},
        {"\xFF" "a\n", L"\u00ff" L"a"},  // a byte that starts no sequence stands for itself
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PeerWrite(pair.peer, c.bytes));
        EXPECT_EQ(std::wstring(socket->ReadIS().GetString()), c.line);
    }
    ASSERT_TRUE(PeerWrite(pair.peer, "42\nnope\n"));
    // ReadISI turns one line into an integer. A line that is not a number, such as "nope", gives
    // 0.
    EXPECT_EQ(socket->ReadISI(), 42);
    EXPECT_EQ(socket->ReadISI(), 0);

    ASSERT_TRUE(PeerWrite(pair.peer, "abc"));
    unsigned char buffer[8] = {};
    EXPECT_EQ(socket->RecvAll(buffer, 3), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
    EXPECT_EQ(CKMCException::GetException(), nullptr);
}

// With an error already pending, ReadIS returns empty and keeps the earlier error, yet it still
// takes "O" from the stream. The next ReadIS therefore gets only "K".
TEST_F(SocketTest, ReadISWithAnErrorPendingConsumesOneByte)
{
    ASSERT_TRUE(PeerWrite(pair.peer, "OK\n"));
    CKMCException::SetException(new CKMCException(CString(L"earlier")));
    EXPECT_TRUE(socket->ReadIS().IsEmpty());
    EXPECT_EQ(PendingMessage(), L"earlier");
    CKMCException::ClearException();
    EXPECT_EQ(std::wstring(socket->ReadIS().GetString()), L"K");
}

TEST_F(SocketTest, AvailableCountsWaitingBytes)
{
    EXPECT_EQ(socket->Available(), 0);
    ASSERT_TRUE(PeerWrite(pair.peer, "12345"));
    // Loopback delivery can lag behind the write, so the test waits until the five bytes are
    // counted.
    km_test::WaitUntil([&] { return socket->Available() >= 5; });
    EXPECT_EQ(socket->Available(), 5);
    EXPECT_EQ(socket->Readable(), 1);
}

// A read shorter than asked is followed by one that waits first: it still gets what
// comes later.
TEST_F(SocketTest, AReadAfterAShortOneTakesTheNextBytes)
{
    // The first Recv returns the 5 bytes that are there, without waiting to fill all 100. The
    // second Recv blocks until the delayed "678" arrives 50 ms later.
    ASSERT_TRUE(PeerWrite(pair.peer, "12345"));
    char buffer[100];
    ASSERT_EQ(socket->Recv(buffer, sizeof buffer), 5);
    auto later = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return PeerWrite(pair.peer, "678");
    });
    ASSERT_EQ(socket->Recv(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "678");
    EXPECT_TRUE(later.get());
}

TEST_F(SocketTest, ASmallSendGoesWithoutWaitingWhileTheSendBufferHasRoom)
{
    // A size above kSmallSendBytes is refused even with an empty send buffer. The loop then sends
    // directly on the raw descriptor without waiting, until nothing more fits, counting the bytes
    // queued so the peer can drain exactly that many.
    EXPECT_TRUE(socket->CanSendWithoutWaiting(100));
    EXPECT_FALSE(socket->CanSendWithoutWaiting(CKMCSocket::kSmallSendBytes + 1));
    // A peer that does not read: the way to it fills up.
    const std::string chunk(65536, 'x');
    size_t queued = 0;
    for (ssize_t n; (n = ::send(pair.client, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;)
        queued += static_cast<size_t>(n);
    EXPECT_FALSE(socket->CanSendWithoutWaiting(100));
    // Once it has read everything there is room again.
    EXPECT_EQ(PeerRead(pair.peer, queued).size(), queued);
    // Once drained, the send buffer reports room again, after some delay. After Abort the socket
    // never reports room.
    EXPECT_TRUE(km_test::WaitUntil([&] { return socket->CanSendWithoutWaiting(100); }));
    socket->Abort();
    EXPECT_FALSE(socket->CanSendWithoutWaiting(100));
}

TEST_F(SocketTest, PeerCloseFailsTheReadWithConnectionClosed)
{
    // Closing the peer makes Recv return 0. The pending error carries the "Error occurred: "
    // prefix, while GetErrorText holds the bare reason. The connection is then marked down, so a
    // later Send fails with "Disconnected." instead.
    ClosePeer();
    unsigned char byte;
    EXPECT_EQ(socket->Recv(&byte, 1), 0);
    EXPECT_EQ(PendingMessage(), L"Error occurred: Connection closed.");
    EXPECT_EQ(std::wstring(socket->GetErrorText().GetString()), L"Connection closed.");
    EXPECT_EQ(socket->IsConnected(), 0);
    CKMCException::ClearException();
    EXPECT_EQ(socket->Send("x", 1), 0);
    EXPECT_EQ(PendingMessage(), L"Disconnected.");
    EXPECT_TRUE(log.Contains(L"RecvRaw returns 0."));
}

TEST_F(SocketTest, ALineBeyondTheLimitFailsWithoutReadingOn)
{
    // The text is 40000 bytes past the limit and has no newline. It is written on its own thread
    // because the write can block until ReadIS takes bytes. ReadIS gives up after kMaxLineBytes +
    // 1 bytes and marks the connection down, but the descriptor stays open, so FIONREAD can count
    // what is left. Here that is 39999 bytes.
    const size_t total = kMaxLineBytes + 40000;
    std::thread sender([&] { PeerWrite(pair.peer, std::string(total, 'a')); });
    EXPECT_TRUE(socket->ReadIS().IsEmpty());
    EXPECT_EQ(PendingMessage(), L"Error occurred: Line too long.");
    EXPECT_EQ(socket->IsConnected(), 0);
    sender.join();

    // Exactly one byte past the limit was taken from the connection.
    const size_t left = total - kMaxLineBytes - 1;
    int waiting = 0;
    km_test::WaitUntil([&] {
        // The wait also ends if ioctl fails, so that a failure shows up in the ASSERT below
        // instead of as a stalled wait.
        return ioctl(socket->GetSocket(), FIONREAD, &waiting) != 0 || static_cast<size_t>(waiting) >= left;
    });
    ASSERT_EQ(ioctl(socket->GetSocket(), FIONREAD, &waiting), 0);
    EXPECT_EQ(static_cast<size_t>(waiting), left);
}

TEST_F(SocketTest, AReceiveTimeOutFailsTheReadWithTheWinsockCode)
{
    const DWORD timeout = 50;
    // The time-out is a 4-byte DWORD of milliseconds, and a length of 8 is rejected with -1. The
    // timed-out Recv reports Winsock code 10060 in the error text, and the pending message is that
    // text with the "Error occurred: " prefix.
    EXPECT_EQ(socket->SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 8), -1);
    EXPECT_EQ(socket->SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 4), 0);
    unsigned char byte;
    EXPECT_EQ(socket->Recv(&byte, 1), 0);
    const std::wstring error = socket->GetErrorText().GetString();
    EXPECT_NE(error.find(L"Error code: 10060"), std::wstring::npos) << error;
    EXPECT_EQ(PendingMessage(), L"Error occurred: " + error);
    EXPECT_EQ(socket->IsConnected(), 0);
}

TEST_F(SocketTest, AReadDeadlineEndsTheWaitBeforeTheReceiveTimeOut)
{
    // A receive time-out far beyond the test's bound: a read that ends in time ended at
    // the deadline.
    const DWORD timeout = 2 * km_test::kProcessWaitMs;
    socket->SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 4);
    // Bytes that are there are read even past the deadline.
    ASSERT_TRUE(PeerWrite(pair.peer, "ab"));
    ASSERT_TRUE(km_test::WaitUntil([&] { return socket->Available() >= 2; }));
    // The deadline is already due, yet the two bytes that are waiting are still returned.
    socket->SetRecvDeadline(MonotonicMilliseconds());
    unsigned char bytes[2] = {};
    EXPECT_EQ(socket->Recv(bytes, 2), 2);

    // A deadline 200 ms ahead ends the empty read no earlier than the deadline, and reports the
    // same 10060 code as a receive time-out.
    const uint64_t deadline = MonotonicMilliseconds() + 200;
    socket->SetRecvDeadline(deadline);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket->Recv(bytes, 1), 0);
    EXPECT_GE(MonotonicMilliseconds(), deadline) << "not before the deadline";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(km_test::kProcessWaitMs))
        << "the deadline, not the receive time-out, ended the wait";
    EXPECT_NE(PendingMessage().find(L"10060"), std::wstring::npos);
}

TEST_F(SocketTest, CreateOnAConnectedSocketLeavesTheDescriptorAlone)
{
    // Create on a socket that is already connected returns 0. It leaves the other descriptor open,
    // since F_GETFD does not fail, and keeps the original descriptor.
    LoopbackPair other = MakeLoopbackPair();
    ASSERT_GE(other.client, 0);
    EXPECT_EQ(socket->Create(other.client, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(fcntl(other.client, F_GETFD), -1);
    EXPECT_EQ(socket->GetSocket(), pair.client);
    ::close(other.client);
    ::close(other.peer);
}

TEST_F(SocketTest, AbortFromAnotherThreadFreesABlockedReaderAndWriter)
{
    // Small buffers on both ends: a 1 MiB block cannot leave the first Send, so once
    // bytes are queued the writer is blocked inside it (a busy machine may take longer
    // than a fixed pause to get there).
    const int small = 64 * 1024;
    // The loop sends up to 256 blocks of 1 MiB and stops at the first failure. Polling TIOCOUTQ
    // for up to 5 s in 10 ms steps waits until bytes sit in the send buffer, that is, until the
    // writer is blocked inside Send. A single Abort then ends both threads: each gets 0 with an
    // "Error occurred: " error, and the descriptor becomes INVALID_SOCKET.
    ASSERT_EQ(setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    ASSERT_EQ(setsockopt(pair.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    std::atomic<int> readResult{-1}, sendResult{-1};
    std::wstring readError, sendError;
    std::thread reader([&] {
        unsigned char byte;
        readResult = socket->Recv(&byte, 1);
        readError = PendingMessage();
        CKMCException::ClearException();
    });
    // The peer reads nothing, so a large send blocks once the buffers are full.
    std::thread writer([&] {
        const std::string block(1 << 20, 'x');
        int sent = 1;
        for (int i = 0; i < 256 && sent > 0; ++i)
            sent = socket->Send(block.data(), static_cast<ULONG>(block.size()));
        sendResult = sent;
        sendError = PendingMessage();
        CKMCException::ClearException();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int waited = 0; waited < 5000; waited += 10) {
        int queued = 0;
        if (ioctl(pair.client, TIOCOUTQ, &queued) == 0 && queued > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(socket->Abort(), 1);
    reader.join();
    writer.join();
    EXPECT_EQ(readResult, 0);
    EXPECT_EQ(sendResult, 0);
    EXPECT_EQ(readError.rfind(L"Error occurred: ", 0), 0u) << readError;
    EXPECT_EQ(sendError.rfind(L"Error occurred: ", 0), 0u) << sendError;
    EXPECT_EQ(socket->GetSocket(), INVALID_SOCKET);
    EXPECT_TRUE(log.Contains(L"Aborted."));

    // An aborted socket stays unusable.
    unsigned char byte;
    // After Abort, reads fail with "Disconnected." and Create is refused, even on a fresh
    // connected pair.
    EXPECT_EQ(socket->Recv(&byte, 1), 0);
    EXPECT_EQ(PendingMessage(), L"Disconnected.");
    LoopbackPair other = MakeLoopbackPair();
    EXPECT_EQ(socket->Create(other.client, 0, nullptr, nullptr, nullptr), 0);
    ::close(other.client);
    ::close(other.peer);
}

TEST_F(SocketTest, ReaderAndWriterRunTogether)
{
    // The peer echoes; one thread writes while another reads the echo.
    const size_t total = 4 << 20;
    std::thread echo([&] {
        std::string chunk;
        size_t done = 0;
        while (done < total) {
            chunk = PeerRead(pair.peer, std::min<size_t>(65536, total - done));
            if (chunk.empty() || !PeerWrite(pair.peer, chunk))
                break;
            done += chunk.size();
        }
    });
    std::thread writer([&] {
        std::string block(8192, 0);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7);
        for (size_t done = 0; done < total; done += block.size())
            socket->Send(block.data(), static_cast<ULONG>(block.size()));
    });
    std::vector<unsigned char> received(total);
    EXPECT_EQ(socket->RecvAll(received.data(), static_cast<int>(total)), 1);
    writer.join();
    echo.join();
    for (size_t i = 0; i < total; i += 4099)
        ASSERT_EQ(received[i], static_cast<unsigned char>((i % 8192) * 7)) << i;
}

TEST_F(SocketTest, LogsTheAddressThenTheLineAndNoPayload)
{
    // The two newest log lines are a header and then the text given to Log. The header carries the
    // class name "10CKMCSocket" and "Socket: TCP local ; remote". The payload written by WriteOS
    // appears in no log line.
    socket->WriteOS(L"RAWSSLREQ s3cr3t\n");
    socket->Log(L"entry %d", 5);
    const auto lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    const auto& header = lines[lines.size() - 2];
    EXPECT_EQ(header.className, "10CKMCSocket");
    EXPECT_EQ(header.text.rfind(L"Socket: TCP 127.0.0.1:", 0), 0u);
    EXPECT_NE(header.text.find(L" ; 127.0.0.1:"), std::wstring::npos);
    EXPECT_EQ(lines.back().text, L"entry 5");
    EXPECT_FALSE(log.Contains(L"s3cr3t"));
}

TEST(SocketWithoutConnection, RefusesReadsAndWrites)
{
    CKMCException::ClearException();
    // A socket that was never created reports "Unknown" as its address and 0xFFFFFFFF as its
    // remote IP. Recv fails with "Disconnected.", Peek fails with its own message, and RecvRaw
    // returns -1, yet Close still returns 1.
    CKMContext context;
    CKMCSocket socket(&context, 0);
    EXPECT_EQ(std::wstring(socket.GetAddressText().GetString()), L"Unknown");
    EXPECT_EQ(socket.GetRemoteIP(), 0xFFFFFFFFu);
    unsigned char byte;
    EXPECT_EQ(socket.Recv(&byte, 1), 0);
    EXPECT_EQ(PendingMessage(), L"Disconnected.");
    CKMCException::ClearException();
    EXPECT_EQ(socket.Peek(&byte, 1), 0);
    EXPECT_EQ(PendingMessage(), L"Peek not implemented.");
    CKMCException::ClearException();
    EXPECT_EQ(socket.RecvRaw(&byte, 1, 0), -1);
    EXPECT_EQ(socket.Close(), 1);
}

TEST(SocketErrorText, KeepsTheFirstErrorAndMapsXtcpResults)
{
    transport_test::RecordingLog log;
    CKMContext context;
    CKMCSocket socket(&context, 0);
    // CheckXTCP passes a non-negative result through unchanged. A null or empty error text, or
    // CheckWSA with last error 0, records no error at all.
    EXPECT_EQ(socket.CheckXTCP(5, L"xtcpRecv"), 5);
    socket.SetErrorText(static_cast<const wchar_t*>(nullptr), L"x");
    socket.SetErrorText(L"", L"x");
    SetLastError(0);
    EXPECT_EQ(socket.CheckWSA(-1, L"recv"), -1);
    EXPECT_TRUE(socket.GetErrorText().IsEmpty());

    // An xtcp result of -2 becomes -1, with text starting "XTCP error: " and containing "(10060)",
    // logged once with the function name. The later Winsock error and SetErrorText neither replace
    // this first text nor log again.
    EXPECT_EQ(socket.CheckXTCP(-2, L"xtcpConnect"), -1);
    const std::wstring first = socket.GetErrorText().GetString();
    EXPECT_EQ(first.rfind(L"XTCP error: ", 0), 0u);
    EXPECT_NE(first.find(L"(10060)"), std::wstring::npos) << first;
    EXPECT_EQ(log.Count(L"Error (in xtcpConnect): " + first), 1u);

    SetLastError(WSAECONNRESET);
    EXPECT_EQ(socket.CheckWSA(-1, L"send"), -1);
    socket.SetErrorText("later", L"x");
    EXPECT_EQ(socket.GetErrorText().GetString(), first);
    EXPECT_EQ(log.Count(L"Error (in"), 1u);
}

TEST(SocketErrorText, WinsockCodesGetTheirText)
{
    CKMContext context;
    struct Case {
        DWORD code;
        const wchar_t* suffix;
    } const cases[] = {{WSAECONNRESET, L" Error code: 10054"}, {0x7777, L"[No error description found] Error code: 30583"}};
    for (const Case& c : cases) {
        CKMCSocket socket(&context, 0);
        SetLastError(c.code);
        socket.CheckWSA(-1, L"recv");
        const std::wstring text = socket.GetErrorText().GetString();
        ASSERT_GE(text.size(), std::wcslen(c.suffix));
        EXPECT_EQ(text.substr(text.size() - std::wcslen(c.suffix)), c.suffix);
    }
}

TEST(ReportingSocket, ReportsThePeerAndTheUnencryptedWarning)
{
    LoggingContext context;
    context.LoadMsgs();
    LoopbackPair pair = MakeLoopbackPair();
    ASSERT_GE(pair.peer, 0);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // getpeername gives the server port that appears in the first reported line. The socket lives
    // in its own scope, so it is destroyed before its report lines are compared.
    ASSERT_EQ(getpeername(pair.client, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    {
        CKMCSocket socket(&context, 1);
        ASSERT_EQ(socket.Create(pair.client, 0, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(socket.IsConnected(), 1);
    }
    const std::vector<std::wstring> expected = {
        L"127.0.0.1, port: " + std::to_wstring(ntohs(peer.sin_port)),
        L"Connected.",
        L"",
        L"WARNING! Using unencrypted connection! WARNING!",
        L"",
    };
    EXPECT_EQ(context.lines, expected);
    ::close(pair.peer);
}

}  // namespace
