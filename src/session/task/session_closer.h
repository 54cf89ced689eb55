// CSessionCloser: the end of a connection that the browser's thread handed on, so that
// what the session queued before its end reaches the host and the browser's thread never
// waits for it. Its thread "SessionClose" owns the input's sender, the multiplexer and
// the stream until it is done: the sender writes what it holds into the multiplexer, the
// multiplexer writes its rings into the stream, then the stream closes in order
// (CKMCSocket::CloseOrderly): what was sent acknowledged by the host, close alert, end of
// the sending side, what the host still sends read and dropped until its end. A close
// with unread data would answer the host with a reset, which drops what it has not taken
// yet.
//
// Every stage goes on while the host still takes the client's data (what it has
// acknowledged grows): a slow host gets all of it. The close gives up when the host took
// nothing for kNoProgressMs, or at its own overall bound kCloseBoundMs; it then closes
// without waiting. One log line tells how the close ended: everything delivered; or why
// not (the host's reset, a host that stopped answering, no progress, the overall bound,
// the module's end) and how many bytes the host did not receive and where they were
// (the sender's queue, the multiplexer's rings, the socket's queue), "at least" after the
// host's reset, which loses what it acknowledged and had not read too; or, when the close
// was cut short after all was acknowledged, that the host had acknowledged all of it.
//
// Closers are registered until their thread has ended. The module's end (EndAll) gives
// the closes under way a short time, then aborts the rest and waits for their threads,
// so that none runs in a library that is unloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/system/win_types.h"
#include "session/input/mouse_packet_sender.h"
#include "transport/kmc_socket.h"

class CVChannel;

class CSessionCloser : private IMousePacketTarget {
public:
    // Every stage keeps the socket's orderly-close bounds (why they are what they are is
    // said there): the close gives up when the host has acknowledged nothing for
    // kNoProgressMs, awaits the host's end at most kHostEndMs once all is acknowledged, and
    // ends at kCloseBoundMs whatever the progress.
    static constexpr DWORD kNoProgressMs = CKMCSocket::kOrderlyCloseNoProgressMs;
    static constexpr DWORD kHostEndMs = CKMCSocket::kOrderlyCloseMs;
    static constexpr DWORD kCloseBoundMs = CKMCSocket::kOrderlyCloseOverallMs;
    // What the module's end gives the closes under way.
    static constexpr DWORD kModuleEndGraceMs = 1000;
    // How long the module's end waits for the threads of the closes it aborted (each
    // ends at once; only a fault reaches this), before it logs and joins them anyway.
    static constexpr DWORD kAbortedEndWaitMs = 10000;

    // The bounds above, for tests that need a close to give up sooner.
    struct Bounds {
        DWORD noProgressMs = kNoProgressMs;
        DWORD hostEndMs = kHostEndMs;
        DWORD closeBoundMs = kCloseBoundMs;
    };
    // The bounds of the closes launched from now on (tests).
    static void SetBoundsForTests(const Bounds& bounds);

    // Starts the close of a connection handed on: the sender (running or not; its batches
    // go to the multiplexer), the multiplexer (its receiving loop has ended) and its
    // stream (which no longer reports to a context). The closer retargets the sender to
    // itself. Finished closers are reaped first.
    static void Launch(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                       std::unique_ptr<CKMCSocket> socket);
    // The module's end: waits at most graceMs for the closes under way, aborts the rest
    // (logged) and waits for every closer's thread: none is left when it returns.
    static void EndAll(DWORD graceMs = kModuleEndGraceMs);
    // Waits at most timeoutMs until no close is under way (tests).
    static bool WaitForAll(DWORD timeoutMs);

    ~CSessionCloser();
    CSessionCloser(const CSessionCloser&) = delete;
    CSessionCloser& operator=(const CSessionCloser&) = delete;

private:
    CSessionCloser(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                   std::unique_ptr<CKMCSocket> socket, const Bounds& bounds);
    void Run();
    // Waits in rounds (waitRound: true when the stage is done) while the host takes the
    // client's data; false when the stage gave up (*end says why).
    template <typename WaitRound>
    bool WriteOut(WaitRound waitRound, uint64_t deadline, CKMCSocket::CloseEnd* end);
    // From another thread: every wait of the close ends at once.
    void Abort();

    int IsV5() override { return 1; }
    // Whatever the link, a press held back for a click's release goes at once now.
    int IsSlowLink() override { return 0; }
    int SendPackets(DWORD tag, const unsigned char* data, DWORD length) override;

    std::unique_ptr<CRCMousePacketSender> m_pSender;
    std::shared_ptr<CVChannel> m_pChannel;
    std::unique_ptr<CKMCSocket> m_pSocket;
    const Bounds m_bounds;
    std::thread m_thread;
    std::atomic<bool> m_bAborted{false};
    // What the socket's queue held when the close was aborted.
    std::atomic<uint64_t> m_socketBytesAtAbort{0};
    std::atomic<bool> m_bDone{false};
    // The most the host has acknowledged so far, and when it last grew (the closing
    // thread's own).
    uint64_t m_bestAcknowledged = 0;
    uint64_t m_lastProgressMs = 0;
};
