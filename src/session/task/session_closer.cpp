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

// The closers whose thread has not been joined yet. Never freed: a closer may still run
// while the process ends without the module's end.
struct Registry {
    std::mutex lock;  // leaf
    std::condition_variable changed;
    std::vector<std::unique_ptr<CSessionCloser>> closers;
};

Registry& Closers()
{
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

CSessionCloser::CSessionCloser(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                               std::unique_ptr<CKMCSocket> socket)
    : m_pSender(std::move(sender)), m_pChannel(std::move(channel)), m_pSocket(std::move(socket))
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

void CSessionCloser::Launch(std::unique_ptr<CRCMousePacketSender> sender, std::shared_ptr<CVChannel> channel,
                            std::unique_ptr<CKMCSocket> socket)
{
    std::unique_ptr<CSessionCloser> closer(new CSessionCloser(std::move(sender), std::move(channel), std::move(socket)));
    CSessionCloser* running = closer.get();
    std::vector<std::unique_ptr<CSessionCloser>> finished;
    Registry& registry = Closers();
    {
        std::lock_guard<std::mutex> hold(registry.lock);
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

void CSessionCloser::Run()
{
    SetCurrentThreadName("SessionClose");
    const uint64_t start = MonotonicMilliseconds();
    const auto left = [start] {
        const uint64_t spent = MonotonicMilliseconds() - start;
        return spent >= 2 * kSendBoundMs ? 0 : static_cast<DWORD>(2 * kSendBoundMs - spent);
    };
    bool sent = m_pSender->WaitUntilSent(kSendBoundMs);
    if (!sent)
        // The sender's write waits for the multiplexer, which gives up now.
        m_pChannel->Stop();
    m_pSender->Stop();
    sent = sent && m_pChannel->WaitUntilSent(std::min<DWORD>(kSendBoundMs, left()));
    if (!sent) {
        TK_LOG("the host did not take what the session queued in time: the connection closes without it\n");
        // Ends the multiplexer's write waiting for the host.
        m_pSocket->CloseWithoutWaiting();
    }
    m_pChannel->StopSending();
    if (sent)
        m_pSocket->CloseOrderly();
    TK_LOG("the connection of the session that ended is closed\n");
    Registry& registry = Closers();
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        m_bDone = true;
    }
    registry.changed.notify_all();
}

void CSessionCloser::Abort()
{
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
    std::vector<std::unique_ptr<CSessionCloser>> closers;
    {
        Registry& registry = Closers();
        std::lock_guard<std::mutex> hold(registry.lock);
        closers.swap(registry.closers);
    }
    for (const std::unique_ptr<CSessionCloser>& closer : closers) {
        if (closer->m_bDone)
            continue;
        TK_LOG_STATIC("the plug-in's end aborted the orderly close of a session's connection\n");
        closer->Abort();
    }
    // Each destructor joins its closer's thread.
    closers.clear();
}
