// CSessionCloser: the end of a connection that the browser's thread handed on, so that
// what the session queued before its end reaches the host and the browser's thread never
// waits for it. Its thread "SessionClose" owns the input's sender, the multiplexer and
// the stream until it is done: the sender writes what it holds into the multiplexer, the
// multiplexer writes its rings into the stream (each within kSendBoundMs), then the
// stream closes in order (CKMCSocket::CloseOrderly): close alert, end of the sending
// side, what the host still sends read and dropped until its end. A close with unread
// data would answer the host with a reset, which drops what it has not taken yet. When
// the data does not go within its bound, the stream closes without waiting.
//
// Closers are registered until their thread has ended. The module's end (EndAll) gives
// the closes under way a short time, then aborts the rest and waits for their threads,
// so that none runs in a library that is unloaded.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/system/win_types.h"
#include "session/input/mouse_packet_sender.h"

class CKMCSocket;
class CVChannel;

class CSessionCloser : private IMousePacketTarget {
public:
    // How long the sender's queue and then the multiplexer's rings may take to go out.
    static constexpr DWORD kSendBoundMs = 5000;
    // What the module's end gives the closes under way.
    static constexpr DWORD kModuleEndGraceMs = 1000;

    // Starts the close of a connection handed on: the sender (running or not; its batches
    // go to the multiplexer), the multiplexer (its receiving loop has ended) and its
    // stream (which no longer reports to a context). The closer retargets the sender to
    // itself. Finished closers are reaped first.
    static void Launch(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                       std::unique_ptr<CKMCSocket> socket);
    // The module's end: waits at most graceMs for the closes under way, aborts the rest
    // (logged) and waits for every closer's thread.
    static void EndAll(DWORD graceMs = kModuleEndGraceMs);
    // Waits at most timeoutMs until no close is under way (tests).
    static bool WaitForAll(DWORD timeoutMs);

    ~CSessionCloser();
    CSessionCloser(const CSessionCloser&) = delete;
    CSessionCloser& operator=(const CSessionCloser&) = delete;

private:
    CSessionCloser(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                   std::unique_ptr<CKMCSocket> socket);
    void Run();
    // From another thread: every wait of the close ends at once.
    void Abort();

    int IsV5() override { return 1; }
    // Whatever the link, a press held back for a click's release goes at once now.
    int IsSlowLink() override { return 0; }
    int SendPackets(DWORD tag, const unsigned char* data, DWORD length) override;

    std::unique_ptr<CRCMousePacketSender> m_pSender;
    std::shared_ptr<CVChannel> m_pChannel;
    std::unique_ptr<CKMCSocket> m_pSocket;
    std::thread m_thread;
    std::atomic<bool> m_bDone{false};
};
