// The xtcp interface's start and stop, its connection records (creation, the wait for
// the connection, the teardown) and the opens and the close.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/api/xtcp_internal.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/pcb/tcp_hostcache.h"
#include "xtcp/stack/runtime/callout.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/receiver.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/timer_thread.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/tcp/tcp_usrreq.h"
#include "xtcp/stack/tcp/tcp_var.h"

namespace xtcp {

namespace {

constexpr int kMinimumOpenWaitMs = 17000;
// How long the stack's stop waits for closes under way on other threads once it has cut
// their lingers (each then resets and returns at once: only a fault reaches this).
constexpr int kCleanupCloseWaitMs = 10000;

// Under XTCPLOCK.
XtcpHandleTable* g_table = nullptr;
int g_nextHandle = 1;  // numbers go on across restarts: an old handle never names a new connection
// The closes under way: out of the table, their teardown not yet done (linked through
// nextClosing). A cut still reaches them, and the stack's stop waits for them.
xtcpConnection* g_closing = nullptr;

std::atomic<bool> g_started{false};

void log_addresses(int number, const sockaddr_in& local, const sockaddr_in& remote)
{
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
    xtcpDebug("%d: local: %s:%d\n", number, text, ntohs(local.sin_port));
    inet_ntop(AF_INET, &remote.sin_addr, text, sizeof(text));
    xtcpDebug("%d: remote: %s:%d\n", number, text, ntohs(remote.sin_port));
}

void sleep_ms(int ms)
{
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

bool socket_disconnected(socket* so, bool* hasPcb)
{
    MtxLocker hold(&so->so_rcv.sb_mtx);
    *hasPcb = so->so_pcb != nullptr;
    return (so->so_state & SS_ISDISCONNECTED) != 0;
}

unsigned send_buffer_bytes(socket* so)
{
    MtxLocker hold(&so->so_snd.sb_mtx);
    return so->so_snd.sb_cc;
}

// A connection left behind by the close (one the peer has not finished closing) must
// not outlive its socket: it is reset.
void release_pcb(socket* so)
{
    INP_INFO_WLOCK(&tcbinfo);
    if (inpcb* inp = so->so_pcb) {
        INP_LOCK(inp);
        if (tcpcb* tp = intotcpcb(inp))
            tcp_drop(tp, XTCP_ECONNABORTED);
        else
            in_pcbdetach(inp);
    }
    INP_INFO_WUNLOCK(&tcbinfo);
}

// The teardown of a record (with a linger in ms) on the caller's thread; the record
// itself stays for the caller to delete.
void xtcpTeardown(xtcpConnection* conn, int linger)
{
    const int n = conn->number;
    xtcpDebug("%d: xtcpDelete(). Timeout: %d\n", n, linger);
    // A cut that came before the close: no linger at all.
    if (conn->lingerCut.load())
        linger = 0;
    xtcp::socket* so = conn->so;
    if (so) {
        if (linger <= 0)
            tcp_usr_abort(so);
        else
            tcp_usr_disconnect(so);
        xtcp_wake_waiters(so);
    }
    // A receive or send running on the handle notices the closing flag and leaves.
    while (conn->receiveBusy.load() || conn->sendBusy.load())
        sleep_ms(1);

    if (so && linger > 0) {
        const int64_t start = xtcp_monotonic_ms();
        const int64_t deadline = start + linger;
        // Each round looks at the cut too: a cut ends the linger with a reset.
        const auto lingers = [&] { return xtcp_monotonic_ms() < deadline && !conn->lingerCut.load(); };
        xtcpDebug("%d: Waiting to send pending data\n", n);
        while (lingers() && send_buffer_bytes(so) > 0)
            sleep_ms(1);
        xtcpDebug("%d: Finished at %d ms\n", n, static_cast<int>(xtcp_monotonic_ms() - start));
        xtcpDebug("%d: Waiting for socket to be disconnected\n", n);
        bool hasPcb = true;
        bool disconnected = socket_disconnected(so, &hasPcb);
        while (lingers() && !(disconnected && !hasPcb)) {
            sleep_ms(1);
            disconnected = socket_disconnected(so, &hasPcb);
        }
        xtcpDebug("%d: Finished at %d ms%s\n", n, static_cast<int>(xtcp_monotonic_ms() - start),
                  conn->lingerCut.load() ? " (linger cut)" : "");
        if (!disconnected)
            tcp_usr_abort(so);
    }

    xtcp_receiver_stop(conn);
    if (so) {
        release_pcb(so);
        mtx_lock(&accept_mtx);
        mtx_lock(&so->so_rcv.sb_mtx);
        sofree(so);  // closes the UDP descriptor
    }
    decrementTimerRefs();
}

// The teardown of a record that no one else can reach (a failed open), and the record.
void xtcpDelete(xtcpConnection* conn, int linger)
{
    xtcpTeardown(conn, linger);
    delete conn;
}

// Takes a close that has left the stack off the list of closes under way (XTCPLOCK).
void unlink_closing(xtcpConnection* conn)
{
    for (xtcpConnection** at = &g_closing; *at; at = &(*at)->nextClosing) {
        if (*at == conn) {
            *at = conn->nextClosing;
            return;
        }
    }
}

// Cuts the lingers of the closes under way; true when none is left (XTCPLOCK).
bool cut_closing()
{
    for (xtcpConnection* conn = g_closing; conn; conn = conn->nextClosing)
        conn->lingerCut.store(1);
    return g_closing == nullptr;
}

// A new record over udpSocket with its socket, PCB and control block, and its receiver
// thread waiting for the start signal. Null on failure (the descriptor closed).
xtcpConnection* xtcpNew(unsigned udpSocket, const sockaddr_in& local, const sockaddr_in& remote)
{
    auto* conn = new (std::nothrow) xtcpConnection;
    if (!conn) {
        ::close(static_cast<int>(udpSocket));
        return nullptr;
    }
    {
        MtxLocker hold(xtcp_interface_lock());
        conn->number = g_nextHandle;
        g_nextHandle = g_nextHandle == INT_MAX ? 1 : g_nextHandle + 1;
    }
    incrementTimerRefs();
    xtcpDebug("xtcpNew: signal timer thread to wake up\n");
    xtcp_timer_signal();
    conn->remote = remote;
    conn->local = local;
    conn->remote.sin_family = AF_INET;
    conn->local.sin_family = AF_INET;

    socket* so = nullptr;
    if (socreate(AF_INET, &so, SOCK_STREAM, IPPROTO_TCP, nullptr, nullptr, udpSocket, conn) != 0) {
        // The socket never owned the descriptor: closed here, as every failed open does.
        ::close(static_cast<int>(udpSocket));
        decrementTimerRefs();
        delete conn;
        return nullptr;
    }
    conn->so = so;
    if (!xtcp_receiver_prepare(conn) || !xtcp_receiver_create(conn)) {
        xtcpDelete(conn, 0);
        return nullptr;
    }
    return conn;
}

// Waits until the socket is connected, or is neither connected nor connecting, or no
// event came for timeoutMs (each event starts a new wait of the full time-out).
bool xtcpWaitConnected(xtcpConnection* conn, int timeoutMs)
{
    xtcpDebug("%d: xtcpWaitConnected(). Timeout: %d\n", conn->number, timeoutMs);
    xtcp::socket* so = conn->so;
    sockbuf* sb = &so->so_rcv;
    mtx_lock(&sb->sb_mtx);
    for (;;) {
        const short state = so->so_state;
        if (state & SS_ISCONNECTED)
            break;
        if (state & (SS_ISDISCONNECTING | SS_ISDISCONNECTED))
            break;
        sb->sb_flags |= SB_WAIT;
        mtx_unlock(&sb->sb_mtx);
        const int result = waitForCondition(sb, timeoutMs);
        mtx_lock(&sb->sb_mtx);
        sb->sb_flags &= ~SB_WAIT;
        if (result != 0)
            break;
    }
    const bool connected = (so->so_state & SS_ISCONNECTED) != 0;
    mtx_unlock(&sb->sb_mtx);
    return connected;
}

// The end of an open: once connected (waiting at least 17 s without any event) the
// record goes into the table and its handle is the result; otherwise it is torn down
// with a reset and the result is -2.
int finish_open(xtcpConnection* conn, int timeout)
{
    if (xtcpWaitConnected(conn, std::max(timeout, kMinimumOpenWaitMs))) {
        MtxLocker hold(xtcp_interface_lock());
        if (g_table && g_table->Insert(conn->number, conn, xtcp_now_ms()))
            return conn->number;
    }
    xtcpDelete(conn, 0);
    return -2;
}

// The common start of an open: a record over udpSocket (the descriptor closed when
// there is none), its heading and addresses logged. Null on failure.
xtcpConnection* open_record(unsigned udpSocket, const sockaddr_in* local, const sockaddr_in* remote,
                            const char* heading)
{
    if (!g_started.load() || !local || !remote) {
        ::close(static_cast<int>(udpSocket));
        return nullptr;
    }
    xtcpConnection* conn = xtcpNew(udpSocket, *local, *remote);
    if (conn) {
        xtcpDebug("%s", heading);
        log_addresses(conn->number, conn->local, conn->remote);
    }
    return conn;
}

// The numeric forms of the opens: addresses and ports in network byte order.
int open_by_numbers(int (*open)(unsigned, sockaddr_in*, sockaddr_in*, int), unsigned udpSocket, unsigned localIp,
                    unsigned short localPort, unsigned remoteIp, unsigned short remotePort, int timeout)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = localIp;
    local.sin_port = localPort;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = remoteIp;
    remote.sin_port = remotePort;
    return open(udpSocket, &local, &remote, timeout);
}

}  // namespace

mtx* xtcp_interface_lock()
{
    static mtx* const lock = [] {
        static mtx m;
        mtx_init(&m, "XTCPLOCK", nullptr, 0);
        return &m;
    }();
    return lock;
}

XtcpHandleTable* xtcp_handle_table()
{
    return g_table;
}

int xtcp_remaining_ms(int64_t deadline)
{
    const int64_t left = deadline - xtcp_monotonic_ms();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT_MAX));
}

void xtcp_wake_waiters(socket* so)
{
    mtx_lock(&so->so_rcv.sb_mtx);
    sowakeup(so, &so->so_rcv);
    mtx_lock(&so->so_snd.sb_mtx);
    sowakeup(so, &so->so_snd);
}

}  // namespace xtcp

using namespace xtcp;

int xtcpInit()
{
    MtxLocker hold(xtcp_interface_lock());
    if (g_started.load())
        return 1;
    g_table = new (std::nothrow) XtcpHandleTable(xtcp_now_ms());
    if (!g_table)
        return 0;
    stack_locks_init();
    mbuf_init();
    if (!kern_timeout_callwheel_alloc()) {
        stack_locks_fini();
        delete g_table;
        g_table = nullptr;
        return 0;
    }
    kern_timeout_callwheel_init();
    xtcpUtilInit();
    if (!tcp_init() || !xtcp_timer_start()) {
        if (tcbinfo.ipi_hashbase)
            tcp_fini();
        tcp_hc_dealloc();
        callout_fini();
        stack_locks_fini();
        delete g_table;
        g_table = nullptr;
        return 0;
    }
    g_started.store(true);
    return 1;
}

void xtcpCleanup()
{
    xtcpDebug("xtcpCleanup()\n");
    if (!g_started.load())
        return;
    // Connections still open are reset and closed: nothing of them may outlive the stack.
    for (;;) {
        int handle;
        {
            MtxLocker hold(xtcp_interface_lock());
            handle = g_table ? g_table->AnyHandle() : 0;
        }
        if (!handle)
            break;
        xtcpClose(handle, 0);
    }
    // Closes under way on other threads still use the stack: their lingers are cut, and
    // nothing is torn down before the last of them has left it.
    const int64_t deadline = xtcp_monotonic_ms() + kCleanupCloseWaitMs;
    for (;;) {
        {
            MtxLocker hold(xtcp_interface_lock());
            if (cut_closing())
                break;
        }
        if (xtcp_monotonic_ms() >= deadline) {
            // Only a fault gets here; the stack stays up rather than be torn down under a
            // close (a later stop finishes it).
            xtcpDebug("xtcpCleanup: a close under way did not end; the stack stays up\n");
            return;
        }
        sleep_ms(1);
    }
    MtxLocker hold(xtcp_interface_lock());
    g_started.store(false);
    xtcp_timer_stop();
    tcp_fini();
    callout_fini();
    tcp_hc_dealloc();
    mbuf_fini();
    stack_locks_fini();
    xtcpUtilCleanup();
    delete g_table;
    g_table = nullptr;
}

int xtcpConnect(unsigned udpSocket, unsigned localIp, unsigned short localPort, unsigned remoteIp,
                unsigned short remotePort, int timeout)
{
    return open_by_numbers(xtcpConnect, udpSocket, localIp, localPort, remoteIp, remotePort, timeout);
}

int xtcpConnect(unsigned udpSocket, sockaddr_in* local, sockaddr_in* remote, int timeout)
{
    xtcpConnection* conn = open_record(udpSocket, local, remote, "CONNECT:\n");
    if (!conn)
        return -2;
    xtcpDebug("xtcpConnect: signaling receiver thread\n");
    xtcp_receiver_start(conn);
    // A connect refused at once (the same four values in use) fails at once.
    if (tcp_usr_connect(conn->so, &conn->remote, &conn->local) != 0) {
        xtcpDelete(conn, 0);
        return -2;
    }
    return finish_open(conn, timeout);
}

int xtcpListen(unsigned udpSocket, unsigned localIp, unsigned short localPort, unsigned remoteIp,
               unsigned short remotePort, int timeout)
{
    return open_by_numbers(xtcpListen, udpSocket, localIp, localPort, remoteIp, remotePort, timeout);
}

int xtcpListen(unsigned udpSocket, sockaddr_in* local, sockaddr_in* remote, int timeout)
{
    xtcpConnection* conn = open_record(udpSocket, local, remote, "LISTEN:\n");
    if (!conn)
        return -2;
    xtcp::socket* so = conn->so;
    int error = tcp_usr_bind(so, &conn->local, &conn->remote);
    if (!error)
        error = tcp_usr_listen(so);
    sockaddr_in* address = nullptr;
    if (!error) {
        // The listening socket itself becomes the accepted connection.
        so->so_acceptinplace = 1;
        error = tcp_usr_accept(so, &address);
    }
    std::free(address);  // the foreign end is known already
    if (error) {
        xtcpDelete(conn, 0);
        return -2;
    }
    xtcpDebug("xtcpConnect: signaling receiver thread\n");
    xtcp_receiver_start(conn);
    return finish_open(conn, timeout);
}

int xtcpClose(int handle, int linger)
{
    xtcpConnection* conn;
    {
        MtxLocker hold(xtcp_interface_lock());
        conn = g_table ? g_table->Find(handle, xtcp_now_ms()) : nullptr;
        if (!conn)
            return -3;
        xtcpDebug("%d: xtcpClose, lingering for %d ms\n", handle, linger);
        g_table->Remove(handle, xtcp_now_ms());
        conn->closing.store(1);
        conn->nextClosing = g_closing;
        g_closing = conn;
    }
    xtcpTeardown(conn, linger);
    {
        MtxLocker hold(xtcp_interface_lock());
        unlink_closing(conn);
    }
    delete conn;
    return 0;
}

int xtcpCutLinger(int handle)
{
    MtxLocker hold(xtcp_interface_lock());
    xtcpConnection* conn = g_table ? g_table->Find(handle, xtcp_now_ms()) : nullptr;
    for (xtcpConnection* closing = g_closing; !conn && closing; closing = closing->nextClosing) {
        if (closing->number == handle)
            conn = closing;
    }
    if (!conn)
        return -3;
    xtcpDebug("%d: xtcpCutLinger\n", handle);
    conn->lingerCut.store(1);
    return 0;
}

int isXtcpOptionEnabled(const wchar_t**)
{
    return 1;
}
