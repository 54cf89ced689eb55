// CKMCSocket: one full-duplex byte stream to the host over TCP, with the stream
// interfaces of the connection on top. The session thread reads while the channel
// sender writes; a drop thread may Abort at any time.
//
// Locks, in order: m_csRecv (serialises reads, so a line or integer is never split
// between readers), then m_csSend (serialises writes), then m_csSslSide (the SSL
// side's pointer), then the SSL side's own lock, then m_csTransport (leaf: held only
// around non-blocking descriptor calls such as shutdown and options, and when the
// descriptor is stored or closed), m_csState (leaf: the error and address texts) and
// m_xtcpEndLock (leaf: which thread ends the xtcp handle). The socket takes no lock of
// its context while it holds one of its own.
//
// The descriptor is used only under the receive, send or transport lock, and closed
// only under all three, so its number is never closed while another thread uses it.
//
// Every wait is bounded: reads and writes by the receive and send time-outs (20 s
// unless set otherwise), and Abort (or Close) wakes every waiting thread at once.
//
// Takeover (kmc_socket_takeover.cpp): a second, connected socket to the same host may
// take this connection over. Sends move to it at once; reads stay on the old transport
// until the host ends it, then the socket adopts the new transport (Switch2TO) and the
// old one is closed ten seconds later by the "TOClose" thread. m_csTakeover guards the
// takeover socket's pointer for those that must reach it without the send lock (Close
// and Abort), and the socket that a switch under way is to adopt (for a close or a drop to
// end the switch): order main receive, main send, m_csTakeover, the takeover socket's locks.
// A switch that finds the send lock taken (a Send blocked on the host holds it up to the
// send time-out) waits without it on m_switchLock (a leaf), which a refusal or a close's
// bar wakes at once; it tries the send lock again every kSendLockRetryMs meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "base/cstring.h"
#include "platform/net/win_socket.h"
#include "platform/system/win_types.h"
#include "transport/crit_sec_lock.h"
#include "transport/kmc_streams.h"
#include "transport/ssl_transport.h"

class CKMContext;
class CSSLHandler;
struct ssl_session_st;

// The default bound of set-up steps and of reads and writes until a caller sets its own.
inline constexpr DWORD kSetupTimeoutMs = 20000;
// A socket time-out of no limit (what SO_RCVTIMEO 0 asks for).
inline constexpr DWORD kNoSocketTimeout = 0x7FFFFFFF;
// The longest text line ReadIS accepts (bytes, without its line feed).
inline constexpr size_t kMaxLineBytes = 64 * 1024;

class CKMCSocket : public IZVRStream, public CKMCInputStream, public CKMCOutputStream, public ISSLTransport {
public:
    // report: progress of the connection goes to the context's log hooks and stage icons.
    CKMCSocket(CKMContext* context, int report);
    ~CKMCSocket() override;
    CKMCSocket(const CKMCSocket&) = delete;
    CKMCSocket& operator=(const CKMCSocket&) = delete;

    // ---- Identity ----

    // Marks the socket handed to the session: its destruction clears the context's
    // pointer and drops remaining connecting work.
    CKMCSocket* MarkAsMainConnection();
    DWORD GetLocalIP() const;
    DWORD GetRemoteIP() const;
    // Stores a descriptor (the socket owns it from now on) and refreshes the addresses.
    void SetSocket(SOCKET socket);
    // The descriptor, or INVALID_SOCKET when none.
    SOCKET GetSocket();
    // Adopts a connected TCP descriptor (owned from now on, also on failure; it may be the
    // one the socket already holds). 0 when the socket is connected or was aborted (the
    // descriptor is then left to the caller). requestedHost: the host the page asked for,
    // which a certificate check without a pin must find named (default: the peer's
    // dotted address).
    int Create(SOCKET socket, int ssl, const wchar_t* kmcert, const wchar_t* cacert, ssl_session_st* session,
               const char* requestedHost = nullptr);
    // Makes this socket an xtcp connection over the UDP descriptor from local to remote
    // (addresses and ports in network byte order), with SSL against the expected
    // certificates when ssl is set, resuming session when given (kmc_socket_xtcp.cpp).
    // The descriptor belongs to the call from now on: every failure has closed it, the
    // stack closes it with the connection. 1 on success; 0 with the socket's error text.
    int CreateXTCP(SOCKET udp, sockaddr_in* local, sockaddr_in* remote, int ssl, const wchar_t* kmcert,
                   const wchar_t* cacert, ssl_session_st* session, const char* requestedHost = nullptr);
    // While another party owns a UDP descriptor and blocks on it for this socket (the
    // rendezvous, the xtcp handshake), the socket keeps a duplicate of it, so that Abort
    // can shut the shared socket down and end the wait; the owner alone closes its
    // descriptor. false (and nothing kept) when the socket was aborted already.
    bool AttachAbortTarget(SOCKET socket);
    void DetachAbortTarget();
    // Waits up to timeoutMs for one connection on the held listening descriptor (see
    // SetSocket), then closes the listener. The accepted descriptor (the caller's), or
    // INVALID_SOCKET on time-out, failure, Close or Abort.
    SOCKET AcceptOnce(DWORD timeoutMs);
    // The xtcp handle, 0 when the socket is no xtcp connection.
    int GetXtcpHandle() const { return m_xtcp; }
    // The number of the matchmaker rendezvous that made this socket (1 for the first).
    void SetMMAttempt(int attempt) { m_nMMAttempt = attempt; }
    int GetMMAttempt() const { return m_nMMAttempt; }
    // Connects to host (a name or dotted address; two leading backslashes are skipped)
    // directly or through the proxy of the browser's settings, then, with ssl, secures
    // the stream against the expected certificates. 1 when connected; 0 otherwise, with
    // the first failure in the error text (kmc_socket_create.cpp). Every step is bounded.
    int Create(const char* host, unsigned int port, int ssl, const wchar_t* kmcert, const wchar_t* cacert,
               ssl_session_st* session);
    // Reports the outcome of the SSL handshake (reporting sockets only).
    void PostSSLConnect(int ok);

    // ---- The SSL side, for the raw-SSL request ----

    // 1 when the SSL side exists and a new handshake resumed its session.
    int SslReconnect();
    // The SSL side's session with a reference of the caller's, or null.
    ssl_session_st* SslGetSession();
    int SslSessionReused();

    // ---- IZVRStream ----

    int Recv(void* buffer, ULONG length) override;
    int Peek(void* buffer, ULONG length) override;
    int Available() override;
    int Send(const void* data, ULONG length) override;
    // Over TCP (plain or SSL, no takeover pending), for up to kSmallSendBytes: the socket
    // is writable, which for TCP means a third of its send buffer is free.
    bool CanSendWithoutWaiting(ULONG length) override;
    static constexpr ULONG kSmallSendBytes = 1024;
    int Shutdown() override;
    // The close alert (the host's awaited a moment), then the transport shut down (waking
    // blocked threads) and closed under the locks; an xtcp connection lingers at most
    // kXtcpCloseLingerMs. It does not wait for the host to take all that was sent (that
    // is CloseOrderly's). The socket may be created again afterwards.
    int Close() override;
    // Close for a thread that must not wait on the host (the GUI thread): the SSL close
    // alert goes only as far as the transport takes it at once, the host's alert is not
    // awaited, and an xtcp connection is reset instead of drained (TCP still sends what it
    // holds after the close). A close under way on another thread stops waiting too.
    int CloseWithoutWaiting();
    // Immediate close from any thread; final: the socket cannot be created again.
    int Abort() override;
    // The reads under way and every later one fail at once without a trace on the
    // connection (the sending side and the SSL state stand), until CloseOrderly takes the
    // reading side over. For a session thread that hands its connection on.
    void InterruptReads() override;
    // CloseOrderly's bounds (see OrderlyCloseBounds).
    static constexpr DWORD kOrderlyCloseMs = 5000;
    // A slow host acknowledges in steps: a closed TCP window opens again only once a good
    // part of the host's buffer is free (and the sender may learn it only at its next
    // probe), which at 10 KiB/s leaves gaps of 10 s and more.
    static constexpr DWORD kOrderlyCloseNoProgressMs = 30000;
    // Room for a megabyte at a slow host's pace (10 KiB/s), on the closing thread only.
    static constexpr DWORD kOrderlyCloseOverallMs = 120000;
    // The bounds of CloseOrderly's waits.
    struct OrderlyCloseBounds {
        // It gives up when the host has acknowledged none of what was sent for this long.
        DWORD noProgressMs = kOrderlyCloseNoProgressMs;
        // Once all of it is acknowledged, the host's end is awaited this long at most.
        DWORD hostEndMs = kOrderlyCloseMs;
        // It gives up at this point of the monotonic clock whatever the progress; 0: at
        // kOrderlyCloseOverallMs after the call.
        uint64_t deadlineMs = 0;
    };
    // How an orderly close ended, or why a connection failed.
    enum class CloseEnd {
        Delivered,   // the host acknowledged everything sent
        Stalled,     // the host acknowledged nothing for the no-progress bound
        OutOfTime,   // the overall bound passed
        Aborted,     // Abort from another thread
        HostReset,   // the host reset the connection
        HostSilent,  // the transport gave up on a host that stopped answering
        Failed,      // the connection failed otherwise
    };
    struct CloseOutcome {
        CloseEnd end = CloseEnd::Failed;
        // What the host did not acknowledge (on the wire, the SSL records' framing
        // included). After the host's reset it is a lower bound of what the host lost:
        // what its transport acknowledged and its application had not read went too.
        uint64_t unacknowledged = 0;
    };
    // The orderly close of a thread that owns the connection until it is done, so that
    // what was queued reaches the host: it waits while what was sent is not yet
    // acknowledged and the host still takes it, reading and dropping what the host sends
    // meanwhile (a close with unread data would answer the host with a reset, which drops
    // our send queue); then the SSL close alert after whatever the SSL side still holds,
    // the end of the sending side, and, once that too is acknowledged, the host's end
    // awaited; then the close. A registered takeover socket closes the same way first.
    // Nothing else may send meanwhile; Abort from another thread ends every wait.
    // 1 only when the host acknowledged everything sent (the close alert and the end of
    // the sending side included); otherwise 0, and the bytes the host did not acknowledge
    // are logged. A connection that dropped or was reset delivered nothing more: what the
    // transport discarded with it counts as unacknowledged. *outcome, when given, says how
    // the close ended.
    int CloseOrderly(const OrderlyCloseBounds& bounds, CloseOutcome* outcome = nullptr);
    int CloseOrderly() { return CloseOrderly(OrderlyCloseBounds{}); }
    // How the connection failed, as the transport reported its end: HostReset,
    // HostSilent, or Failed (also when it reported nothing, or the end was this side's).
    CloseEnd GetFailure() const;
    // What was handed to the transport (bytes on the wire) and what of it the host has not
    // acknowledged yet: the kernel's send queue (unsent and unacknowledged) over TCP, the
    // stack's over xtcp, where what a drop discarded stays counted; a registered takeover
    // socket's included while it can tell. Any thread. false when the transport cannot
    // tell (none, or ended).
    struct Outgoing {
        uint64_t sent = 0;
        uint64_t unacknowledged = 0;
        uint64_t Acknowledged() const { return sent - unacknowledged; }
    };
    bool GetOutgoing(Outgoing* outgoing);
    // The socket no longer reports to its context, nor takes part in its takeovers: the
    // context may go before the socket (a connection handed to a closing thread). The
    // caller has let the context drop its hold of the socket.
    void ForgetContext();
    int Readable();
    int IsConnected();
    // 1 when exactly length bytes arrived.
    int RecvAll(unsigned char* buffer, int length);

    // ---- CKMCInputStream ----

    unsigned char Read() override;
    int Read(unsigned char* buffer, int length) override;
    int Read(unsigned char* buffer, int offset, int length) override;
    int ReadInt() override;
    short ReadShort() override;
    LONGLONG ReadLong() override;
    // A line of at most kMaxLineBytes; a longer one fails (pending error, socket no
    // longer connected) after reading one byte past the limit.
    CString ReadIS() override;
    int ReadISI() override;

    // ---- CKMCOutputStream ----

    void Clear() override;
    int Write(unsigned char byte) override;
    int WriteShort(short value) override;
    int WriteInt(int value) override;
    int WriteLong(LONGLONG value) override;
    int Write(unsigned char* data, int length) override;
    int WriteOS(CString text) override;

    // ---- Takeover (kmc_socket_takeover.cpp) ----

    // Registers next, a connected socket to the same host, as the socket that takes this
    // connection over: at takeover level 2 and above after "SYNC" has gone both ways on
    // next (its reply bounded by kSyncTimeoutMs), below after a second's pause; then the
    // old connection's sending side ends (close alert or FIN) and every Send goes to next.
    // 1: this socket owns next from now on. 0: refused (closing or aborted socket, a
    // takeover already registered or an old connection still parked, the sync failed, or
    // takeovers were refused or barred while the switch waited for a Send under way);
    // next stays the caller's.
    int Takeover(CKMCSocket* next);
    // Refuses every later takeover of this socket and ends one under way: a switch still
    // waiting for the send lock gives up, and the socket it was to adopt is aborted, which
    // ends the wait for "SYNC" (or the pause). For a drop, which aborts this socket next,
    // and for the hand-over of the connection to a closing thread.
    void RefuseTakeovers();
    // Held by a switch that works on this socket without owning it (the context's
    // takeover thread), taken while the socket is sure to stand: the socket's destruction
    // waits until every hold has gone, so a switch that outlives the hand-over's bounded
    // wait never finds the socket deleted.
    class SwitchHold {
    public:
        explicit SwitchHold(CKMCSocket& socket);
        ~SwitchHold();
        SwitchHold(const SwitchHold&) = delete;
        SwitchHold& operator=(const SwitchHold&) = delete;

    private:
        CKMCSocket& m_socket;
    };
    // The reply to "SYNC" must come within this bound.
    static constexpr DWORD kSyncTimeoutMs = 10000;
    // The old connection stays open this long after the switch.
    static constexpr DWORD kOldConnectionLingerMs = 10000;
    bool IsClosing() const { return m_bClosing != 0; }
    // A takeover socket is registered and not yet switched to.
    bool HasTakeover() const { return m_pTakeover.load() != nullptr; }
    // The old connection of a switch is still parked (closed by "TOClose").
    bool HasParkedConnection();
    // For tests: runs on the closing thread once a close has barred takeovers, before it
    // takes the socket's locks.
    std::atomic<const std::function<void()>*> m_afterCloseLooksAtTakeover{nullptr};

    // ---- Options ----

    // SOL_SOCKET SO_RCVTIMEO / SO_SNDTIMEO (4 bytes of milliseconds, 0 = no limit) set
    // the socket's own time-outs; other options go to the descriptor.
    int SetSockOpt(int level, int option, const char* value, int length) override;
    DWORD GetRecvTimeout() const { return m_nRecvTimeout; }
    DWORD GetSendTimeout() const { return m_nSendTimeout; }
    // Every read wait ends at this point of the monotonic clock (MonotonicMilliseconds)
    // at the latest, whatever the receive time-out; a read past it fails as a time-out.
    // 0 lifts the bound. Bytes already waiting are still read.
    void SetRecvDeadline(uint64_t monotonicMs) { m_ullRecvDeadline = monotonicMs; }

    // ---- The raw transport (ISSLTransport): what the SSL side sits on ----
    // The caller holds the receive lock (reads) or the send lock (writes), as Recv, Send
    // and the creating operations do. Waits are bounded by timeoutMs and by the socket's
    // own time-out, and end at once when the socket is closed or aborted.

    int RecvRaw(void* buffer, DWORD size, DWORD timeoutMs) override;
    int SendRaw(const void* data, DWORD length, DWORD timeoutMs) override;
    // Create by host: the host as the road took it; Create with a descriptor: the dotted
    // address of the peer it is connected to.
    std::string GetRequestedHostName() const override;
    // Connects the held descriptor (see SetSocket) within timeoutMs (kSslWaitForever:
    // the set-up bound of 20 s); Abort or Close from another thread ends the wait. 0 on
    // success, -1 with the reason recorded (place "connect").
    int ConnectRaw(const sockaddr_in& address, DWORD timeoutMs);

    // ---- Error text and log ----

    // Stores the first error text of the socket and logs it; later ones are dropped.
    void SetErrorText(const CString& text, const wchar_t* place) override;
    void SetErrorText(const wchar_t* text, const wchar_t* place);
    void SetErrorText(const char* text, const wchar_t* place);
    CString GetErrorText() const override;
    static CString FormatErrorMessage(DWORD code);
    // A Winsock-style result: -1 stores the last error's text and marks the socket not
    // connected. Returns result.
    int CheckWSA(int result, const wchar_t* place);
    // An xtcp result: negative ones become a Winsock code's text; returns result or -1.
    int CheckXTCP(int result, const wchar_t* place);
    // Records the Winsock code's text as an xtcp failure and marks the socket not
    // connected; returns -1.
    int FailXTCP(int code, const wchar_t* place);
    // The result of an SSL read or write (whose failure the SSL side has recorded): a
    // negative one, or any stored error text, marks the socket not connected.
    int CheckSSL(int result, const wchar_t* place);
    // One socket log line (after a line with the socket's address).
    void Log(const wchar_t* format, ...);
    void LogVA(const wchar_t* format, va_list arguments) override;
    // The address text of log lines.
    CString GetAddressText() const;

private:
    // Moves the receiving side and the transport to the takeover socket; the caller holds
    // the receive lock. Nothing when none is registered.
    void Switch2TO();
    // The delayed close of the parked old connection ("TOClose").
    void TOClose();
    // Closes whatever old connection is parked (any thread; idempotent).
    void CloseParked();
    // Ends the sending direction of the current transport before a switch (send lock held).
    void EndSendingSide();
    // The "SYNC" exchange on next (takeover level 2 and above) or the pause that stands in
    // for it; true when the switch may go on.
    bool SyncWithTakeover(CKMCSocket* next);
    // Whether a takeover must be refused now (m_csTakeover held).
    bool TakeoverRefusedLocked() const;
    // Takes the send lock for a switch: at once when it is free, else once the Send under
    // way has let it go. false (the lock not taken) when takeovers are refused or barred,
    // or the socket is closing or aborted, meanwhile.
    bool LockSendForSwitch(CSectionLock& send);
    // Wakes a switch waiting for the send lock to look at the refusal or the bar again.
    void WakeSwitchWaitingForSend();
    // The destruction's wait for the switches that hold the socket (SwitchHold).
    void WaitForSwitchHolds();
    // The context as a switch uses it, read under the log lock: the hand-over may let go
    // of it meanwhile (ForgetContext); the context outlives its takeover thread.
    CKMContext* SwitchContext() const;
    // How often a switch waiting for the send lock tries it again: nothing tells the switch
    // when a Send lets the lock go (a refusal or a bar wakes it at once).
    static constexpr DWORD kSendLockRetryMs = 20;
    // Held by a close for its whole run: a takeover under way ends at once (one waiting for
    // the send lock gives up, the socket it was to adopt is aborted) and none starts, since
    // the switch's wait for the host would hold the send lock that the close takes. Once
    // the close is over, the socket is no longer connected, which refuses a takeover too.
    class TakeoverBar {
    public:
        explicit TakeoverBar(CKMCSocket& socket);
        ~TakeoverBar();
        TakeoverBar(const TakeoverBar&) = delete;
        TakeoverBar& operator=(const TakeoverBar&) = delete;

    private:
        CKMCSocket& m_socket;
    };
    // The bytes waiting on the transport itself (receive lock held).
    int RawAvailable();
    // Close or CloseWithoutWaiting: the SSL side's close alert, then the transport's end.
    int CloseConnection(bool waitForHost);
    // CloseOrderly's wait (kmc_socket_orderly_close.cpp); the caller holds the receive lock.
    struct DeliveryWatch;
    // Waits until what was sent is acknowledged (and, with untilHostEnd, the host has
    // ended, within the watch's host-end bound), reading and dropping what the host sends.
    CloseEnd AwaitDelivery(DeliveryWatch& watch, bool untilHostEnd);
    // One round of it: reads and drops for at most roundMs (after the host's end, only
    // waits, but still hears a reset); false when the connection failed.
    bool DropRound(DeliveryWatch& watch, DWORD roundMs);
    // After the host's end has been read: false (recorded) when the connection has been
    // reset or dropped since. The caller holds the receive lock.
    bool HostEndedInOrder();
    // The first Winsock code with which the transport reported the connection's end (a
    // reset, its own time-out, another failure), for GetFailure; not this side's own
    // time-outs, closes or aborts.
    void NoteConnectionError(int code);
    // An xtcp connection that the stack reported ended (a receive of 0, a send of -1):
    // the error the stack left when it dropped it, noted and recorded as the socket's
    // error text (place); 0 when the host ended it in order or the end was this side's.
    int NoteXtcpDrop(int handle, const wchar_t* place);
    // The close alert and the end of the sending side.
    void EndSendingSideForClose();
    // This socket's own transport, without a takeover socket's.
    bool GetOwnOutgoing(Outgoing* outgoing);
    // The takeover socket's Close, CloseWithoutWaiting or Abort, reached without the send
    // lock.
    void ForwardToTakeover(int (CKMCSocket::*end)());

    void NewTCPAddress();
    // Writes the address text from the stored addresses ("XTCP " on an xtcp connection);
    // the caller holds m_csState.
    void FormatAddress(bool haveSocket);
    // The raw reads and writes and the close of an xtcp connection (kmc_socket_xtcp.cpp).
    int RecvRawXtcp(int handle, void* buffer, int length, DWORD timeoutMs);
    int SendRawXtcp(int handle, const void* data, DWORD length, DWORD timeoutMs);
    // Ends the xtcp connection without the socket's locks (graceful with linger > 0, else
    // a reset), which releases threads blocked in it. One thread ends each handle: the
    // first to claim it, which also drops the stack reference once its close has left the
    // stack. Any other caller never closes it again: with linger 0 or less it cuts the
    // owner's linger; then it waits (at most kXtcpEndWaitMs) until the owner is done.
    // Returns whether this thread ended it.
    bool EndXtcpUnlocked(int lingerMs);
    // A graceful close of an xtcp connection waits this long for its queued data to be
    // acknowledged.
    static constexpr int kXtcpCloseLingerMs = 5000;
    // The longest wait for another thread's end of the handle (its linger, cut or not).
    static constexpr DWORD kXtcpEndWaitMs = 10000;
    // The wait of a thread that did not claim the end (see EndXtcpUnlocked).
    void AwaitXtcpEndOfOthers(bool cut);
    // The connection ends (see EndXtcpUnlocked, with a reset when no one has ended it)
    // and the socket holds no handle any more; the caller holds both locks.
    void ReleaseXtcpLocked();
    void ResetAddresses();
    void SetRequestedHostName(std::string host);
    // The peer's dotted address, empty when none.
    std::string DottedRemoteAddress() const;
    // Raises text as the calling thread's pending error (the first one wins).
    static void Raise(const CString& text);
    // Closes the descriptor; the caller holds the receive and send locks.
    void CloseTransportLocked(bool reset);
    // The last step of a close: the xtcp handle and the descriptor go, and the socket is
    // no longer connected. The caller holds the receive and send locks.
    void FinishCloseLocked(bool hadTransport);
    // Replaces the SSL side (null deletes it); the caller holds the receive and send locks.
    void ReplaceSslSideLocked(CSSLHandler* handler);
    // Forgets the recorded error text: a proxy attempt that was given up must not mark
    // the direct connection after it broken.
    void ClearErrorText();
    // The peer line, "Connected." and the network stage icon of a reporting socket.
    void ReportConnected();
    // The connection log's messages as a connection is made (catalogue ids): connected,
    // then SSL being negotiated or the connection left unencrypted.
    static constexpr int kMsgConnected = 258;
    static constexpr int kMsgNegotiatingSsl = 136;
    static constexpr int kMsgUnencrypted = 433;
    void SignalWake();
    void DrainWake();
    // Nothing can move now; wait with WaitRaw and try again.
    static constexpr int kRawWouldBlock = -2;
    // One non-blocking call: > 0 bytes, 0 the peer closed (reads), -1 failed (recorded),
    // kRawWouldBlock.
    int TryRecvRaw(void* buffer, int length);
    int TrySendRaw(const void* data, int length);
    // 1: try again; 0: timed out (recorded as the Winsock time-out); -1: closed, aborted
    // or failed.
    int WaitRaw(bool forWrite, DWORD timeoutMs, const wchar_t* place = nullptr);
    // timeoutMs of a caller (kSslWaitForever: none) bounded by the socket's own.
    DWORD EffectiveTimeout(DWORD timeoutMs, DWORD socketTimeout) const;

    CKMContext* m_pContext;
    // Held shared while a log line goes to the context, alone while ForgetContext lets go
    // of it: a sending thread may log as the connection is handed to its closing thread.
    mutable std::shared_mutex m_contextLogLock;
    mutable CComAutoCriticalSection m_csRecv;
    mutable CComAutoCriticalSection m_csSend;
    mutable CComAutoCriticalSection m_csTransport;
    mutable CComAutoCriticalSection m_csState;
    SOCKET m_socket = INVALID_SOCKET;
    // The SSL side (owned). Replaced and deleted only under the receive, send and
    // m_csSslSide locks: readers under any one of them see a stable pointer. Close and
    // Abort reach it under m_csSslSide alone, so they never wait for a blocked reader.
    CSSLHandler* m_pSSL = nullptr;
    mutable CComAutoCriticalSection m_csSslSide;
    int m_bUseSSL = 0;
    CString m_strError;  // m_csState
    std::atomic<int> m_bConnected{0};
    std::atomic<int> m_bReport;
    wchar_t m_szAddress[64];  // m_csState
    DWORD m_dwLocalIP = 0xFFFFFFFF;  // m_csState
    DWORD m_dwRemoteIP = 0xFFFFFFFF;
    int m_nLocalPort = 0;
    int m_nRemotePort = 0;
    std::string m_strRequestedHost;  // m_csState
    DWORD m_dwCreated;
    std::atomic<int> m_bMain{0};
    // kNoSocketTimeout: none.
    std::atomic<DWORD> m_nRecvTimeout{kSetupTimeoutMs};
    std::atomic<DWORD> m_nSendTimeout{kSetupTimeoutMs};
    // 0: none (see SetRecvDeadline).
    std::atomic<uint64_t> m_ullRecvDeadline{0};
    // Set once by Abort; every wait and creating operation fails from then on.
    std::atomic<int> m_bAborted{0};
    // Closes of this side under way: a read or write they end reports the client's close.
    std::atomic<int> m_nClosesHere{0};
    // The last TCP read took less than it asked for (see RecvRaw).
    std::atomic<bool> m_bReadEmptied{false};
    // Readable while Close or Abort asks waiting threads to give up.
    int m_wakeFd = -1;
    // Readable once InterruptReads asks the reader to give up (reads alone poll it).
    int m_readWakeFd = -1;
    std::atomic<int> m_bReadsInterrupted{0};
    // The xtcp connection (0: none). Set under both locks; read by the raw calls under
    // theirs; Close and Abort end it without them.
    std::atomic<int> m_xtcp{0};
    // Who ends the handle (see EndXtcpUnlocked): the handle whose end a thread has
    // claimed (0: none; a new handle is unclaimed), and whether that end has left the
    // stack and dropped its reference. m_xtcpEndLock is a leaf.
    std::mutex m_xtcpEndLock;
    std::condition_variable m_xtcpEndChanged;
    int m_xtcpEndHandle = 0;     // m_xtcpEndLock
    bool m_bXtcpEndDone = false;  // m_xtcpEndLock
    // Bytes handed to the transport (SendRaw), for GetOutgoing.
    std::atomic<uint64_t> m_ullRawSent{0};
    // CloseOrderly has ended the sending side: TCP's send queue counts the FIN as one.
    std::atomic<bool> m_bSendingEnded{false};
    // See NoteConnectionError (0: none).
    std::atomic<int> m_nConnectionError{0};
    // Set while Close or Abort ends the xtcp connection: a raw call that then fails
    // reports the end, not an unknown handle.
    std::atomic<int> m_bXtcpEnding{0};
    // A duplicate of a descriptor that another party blocks on (m_csTransport).
    int m_abortTarget = -1;
    int m_nMMAttempt = 0;

    // The socket taking this connection over (owned); set and cleared under the send lock
    // and m_csTakeover, read anywhere.
    std::atomic<CKMCSocket*> m_pTakeover{nullptr};
    mutable CComAutoCriticalSection m_csTakeover;
    // The socket that Takeover is about to adopt (the caller's until then), while the
    // switch waits for the host; a close or a drop aborts it under m_csTakeover, which
    // Takeover holds when it clears the pointer, so the socket stands while they use it.
    CKMCSocket* m_pCandidate = nullptr;  // m_csTakeover
    int m_nClosesUnderWay = 0;           // m_csTakeover
    bool m_bTakeoversRefused = false;    // m_csTakeover
    // A switch waiting for the send lock sleeps on m_switchChanged; each refusal and bar
    // counts m_nSwitchEnds up (so one that comes while the switch looks is not missed) and
    // wakes it. The holds of switches (SwitchHold) are counted under the same leaf lock.
    std::mutex m_switchLock;
    std::condition_variable m_switchChanged;
    unsigned m_nSwitchEnds = 0;  // m_switchLock
    int m_nSwitchHolds = 0;      // m_switchLock
    std::atomic<int> m_bClosing{0};
    // The old connection after a switch, until "TOClose" closes it (m_parkedLock; only
    // m_xtcpEndLock is taken inside it).
    std::mutex m_parkedLock;
    SOCKET m_oldSocket = INVALID_SOCKET;
    int m_oldXtcp = 0;  // holds a stack reference
    CSSLHandler* m_pOldSSL = nullptr;
    bool m_bStopTOClose = false;
    std::condition_variable m_toCloseWake;
    std::thread m_toCloseThread;
};
