#include "session/task/session_closer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/kernel/thread_start.h"
#include "platform/time/monotonic_time.h"
#include "session/channels/vchannel.h"
#include "toolkit/log.h"
#include "transport/kmc_socket.h"

namespace {

// The longest round of a stage's wait: then it looks at the host's progress again.
constexpr DWORD kRoundMs = 100;

using CloseEnd = CKMCSocket::CloseEnd;

// Why a close did not deliver everything, for its line.
const char* Why(CloseEnd end)
{
    switch (end) {
    case CloseEnd::Stalled:
        return "the host took nothing for too long";
    case CloseEnd::OutOfTime:
        return "the close ran out of time";
    case CloseEnd::Aborted:
        return "the plug-in's end aborted it";
    case CloseEnd::HostReset:
        return "the host reset the connection";
    case CloseEnd::HostSilent:
        return "the host stopped answering and the connection timed out";
    default:
        return "the connection failed";
    }
}

// The closers whose thread has not been joined yet. Never freed: a closer may still run
// while the process ends without the module's end.
struct Registry {
    std::mutex lock;  // leaf
    std::condition_variable changed;
    std::vector<std::unique_ptr<CSessionCloser>> closers;
    CSessionCloser::Bounds bounds;
};

Registry& Closers()
{
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

CSessionCloser::CSessionCloser(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                               std::unique_ptr<CKMCSocket> socket, const Bounds& bounds)
    : m_pSender(std::move(sender)), m_pChannel(std::move(channel)), m_pSocket(std::move(socket)), m_bounds(bounds)
{
    m_pSender->Retarget(this);
}

CSessionCloser::~CSessionCloser()
{
    if (m_thread.joinable())
        m_thread.join();
    // The sender first (it writes into the multiplexer), then the multiplexer (it closes
    // its stream, closed already), then the stream.
    m_pSender.reset();
    m_pChannel.reset();
    m_pSocket.reset();
}

int CSessionCloser::SendPackets(DWORD tag, const unsigned char* data, DWORD length)
{
    return m_pChannel->Send(tag, data, length);
}

void CSessionCloser::SetBoundsForTests(const Bounds& bounds)
{
    Registry& registry = Closers();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.bounds = bounds;
}

void CSessionCloser::Launch(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                            std::unique_ptr<CKMCSocket> socket)
{
    std::vector<std::unique_ptr<CSessionCloser>> finished;
    Registry& registry = Closers();
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        std::unique_ptr<CSessionCloser> closer(
            new CSessionCloser(std::move(sender), std::move(channel), std::move(socket), registry.bounds));
        CSessionCloser* running = closer.get();
        auto done = std::stable_partition(registry.closers.begin(), registry.closers.end(),
                                          [](const std::unique_ptr<CSessionCloser>& each) { return !each->m_bDone; });
        std::move(done, registry.closers.end(), std::back_inserter(finished));
        registry.closers.erase(done, registry.closers.end());
        registry.closers.push_back(std::move(closer));
        running->m_thread = std::thread([running] { running->Run(); });
    }
    // Their threads have ended or are about to: joining them takes no time.
    finished.clear();
}

template <typename WaitRound>
bool CSessionCloser::WriteOut(WaitRound waitRound, uint64_t deadline, CKMCSocket::CloseEnd* end)
{
    for (;;) {
        if (m_bAborted) {
            *end = CloseEnd::Aborted;
            return false;
        }
        if (waitRound())
            return true;
        if (m_pChannel->IsStopped()) {
            // A write failed: how the connection ended, as its transport said.
            *end = m_bAborted ? CloseEnd::Aborted : m_pSocket->GetFailure();
            return false;
        }
        const uint64_t now = MonotonicMilliseconds();
        CKMCSocket::Outgoing outgoing;
        if (m_pSocket->GetOutgoing(&outgoing) && outgoing.Acknowledged() > m_bestAcknowledged) {
            m_bestAcknowledged = outgoing.Acknowledged();
            m_lastProgressMs = now;
        }
        if (now - m_lastProgressMs >= m_bounds.noProgressMs) {
            *end = CloseEnd::Stalled;
            return false;
        }
        if (now >= deadline) {
            *end = CloseEnd::OutOfTime;
            return false;
        }
    }
}

void CSessionCloser::Run()
{
    NameStartedThread("SessionClose");
    const uint64_t start = MonotonicMilliseconds();
    const uint64_t deadline = start + m_bounds.closeBoundMs;
    m_lastProgressMs = start;
    CloseEnd end = CloseEnd::Delivered;
    // The sender's queue goes into the multiplexer, then the multiplexer's rings into the
    // stream, while the host takes what reaches it.
    bool sent = WriteOut([this] { return m_pSender->WaitUntilSent(kRoundMs); }, deadline, &end);
    if (!sent)
        // The sender's write waits for the multiplexer, which gives up now.
        m_pChannel->Stop();
    m_pSender->Stop();
    sent = sent && WriteOut([this] { return m_pChannel->WaitUntilSent(kRoundMs); }, deadline, &end);
    uint64_t inSender = 0, inMultiplexer = 0, inSocket = 0;
    if (!sent) {
        // A frame the multiplexer was writing as the close gave up counts both in its ring
        // and, as far as it went, in the socket's queue.
        m_pChannel->Stop();
        CKMCSocket::Outgoing outgoing;
        // An abort took the socket's figure before it ended the transport.
        inSocket = m_pSocket->GetOutgoing(&outgoing) ? outgoing.unacknowledged : m_socketBytesAtAbort.load();
        // Ends the multiplexer's write waiting for the host.
        m_pSocket->CloseWithoutWaiting();
        m_pChannel->StopSending();
        inSender = m_pSender->GetUnsentBytes();
        inMultiplexer = m_pChannel->GetQueuedBytes();
    } else {
        m_pChannel->StopSending();
        CKMCSocket::OrderlyCloseBounds bounds;
        bounds.noProgressMs = m_bounds.noProgressMs;
        bounds.hostEndMs = m_bounds.hostEndMs;
        bounds.deadlineMs = deadline;
        CKMCSocket::CloseOutcome outcome;
        m_pSocket->CloseOrderly(bounds, &outcome);
        end = outcome.end;
        inSocket = outcome.unacknowledged;
        if (m_bAborted) {
            // The abort ended the connection under the close, perhaps before the close
            // could count: its own count stands then.
            if (end == CloseEnd::Failed)
                end = CloseEnd::Aborted;
            inSocket = std::max(inSocket, m_socketBytesAtAbort.load());
        }
    }
    const auto spent = static_cast<unsigned long long>(MonotonicMilliseconds() - start);
    const uint64_t lost = inSender + inMultiplexer + inSocket;
    if (end == CloseEnd::Delivered)
        TK_LOG("the connection of the session that ended is closed after %llu ms: everything the session queued "
               "reached the host\n",
               spent);
    else if (lost == 0)
        // Everything was acknowledged; only the close's own end was not reached.
        TK_LOG("the connection of the session that ended is closed after %llu ms, cut short (%s): the host had "
               "acknowledged everything the session queued%s\n",
               spent, Why(end), end == CloseEnd::HostReset ? "; what it had not read by then is lost" : "");
    else
        // After the host's reset, what its transport acknowledged and it had not read
        // is lost too: the count is a lower bound.
        TK_LOG("the connection of the session that ended is closed after %llu ms without delivering all it queued "
               "(%s): the host did not receive %s%llu bytes (%llu in the sender's queue, %llu in the multiplexer's "
               "rings, %llu in the socket's queue)\n",
               spent, Why(end), end == CloseEnd::HostReset ? "at least " : "", static_cast<unsigned long long>(lost),
               static_cast<unsigned long long>(inSender), static_cast<unsigned long long>(inMultiplexer),
               static_cast<unsigned long long>(inSocket));
    Registry& registry = Closers();
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        m_bDone = true;
    }
    registry.changed.notify_all();
}

void CSessionCloser::Abort()
{
    if (CKMCSocket::Outgoing outgoing; m_pSocket->GetOutgoing(&outgoing))
        m_socketBytesAtAbort = outgoing.unacknowledged;
    m_bAborted = true;
    m_pSocket->Abort();
    m_pChannel->Stop();
}

bool CSessionCloser::WaitForAll(DWORD timeoutMs)
{
    Registry& registry = Closers();
    std::unique_lock<std::mutex> hold(registry.lock);
    return registry.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return std::all_of(registry.closers.begin(), registry.closers.end(),
                           [](const std::unique_ptr<CSessionCloser>& each) { return each->m_bDone.load(); });
    });
}

void CSessionCloser::EndAll(DWORD graceMs)
{
    WaitForAll(graceMs);
    Registry& registry = Closers();
    std::vector<std::unique_ptr<CSessionCloser>> closers;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        closers.swap(registry.closers);
    }
    for (const std::unique_ptr<CSessionCloser>& closer : closers) {
        if (closer->m_bDone)
            continue;
        TK_LOG_STATIC("the plug-in's end aborted the orderly close of a session's connection\n");
        closer->Abort();
    }
    {
        std::unique_lock<std::mutex> hold(registry.lock);
        const bool ended = registry.changed.wait_for(hold, std::chrono::milliseconds(kAbortedEndWaitMs), [&] {
            return std::all_of(closers.begin(), closers.end(),
                               [](const std::unique_ptr<CSessionCloser>& each) { return each->m_bDone.load(); });
        });
        if (!ended)
            TK_LOG_STATIC("an aborted close of a session's connection did not end within %u ms: waiting for it\n",
                          static_cast<unsigned>(kAbortedEndWaitMs));
    }
    // Each destructor joins its closer's thread.
    closers.clear();
}
