// CRCTask: the hand-over of a running session's connection to a SessionCloser when the
// browser's thread ends the session (Kill).
#include "session/task/rc_task.h"

#include <memory>
#include <mutex>

#include "session/channels/vchannel.h"
#include "session/task/session_closer.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

bool CRCTask::BeginHandOver()
{
    CVChannel* channel = m_pChannel.load();
    {
        CSectionLock hold(m_csSocket);
        if (!m_pSocket || !channel || channel->IsStopped())
            return false;
    }
    // Read by the session thread once it has left its receive loop.
    m_bHandingOver = 1;
    // A post of the session thread waiting for the sender ends now; the packet still goes.
    m_pMouseSender->EndWaits();
    channel->StopReceiving();
    return true;
}

void CRCTask::FinishHandOver()
{
    std::shared_ptr<CVChannel> channel;
    {
        // No sender holds the lock while it waits: the mouse sender writes through its own
        // share of the multiplexer, and the session thread has ended.
        std::unique_lock<std::shared_mutex> hold(m_channelLock);
        m_pChannel = nullptr;
        channel = std::move(m_pChannelOwner);
    }
    std::unique_ptr<CKMCSocket> socket;
    {
        CSectionLock hold(m_csSocket);
        socket.reset(m_pSocket);
        m_pSocket = nullptr;
    }
    m_bHandingOver = 0;
    if (!channel || !socket) {
        // Nothing stands to hand on (BeginHandOver saw both): close what there is.
        if (socket)
            socket->CloseWithoutWaiting();
        return;
    }
    // Nothing in them reaches this task from here on: the receive callbacks ran only in
    // the receiving loop, which has ended for good.
    channel->SetProgressCallback(kVChannelTagCLIP, nullptr, nullptr);
    // No switch starts on the socket any more and one under way ends; the context lets go
    // of the socket, and the socket of the context, which may go first.
    socket->RefuseTakeovers();
    if (CKMContext* context = Context())
        context->MainSocketDestroyed(socket.get());
    socket->ForgetContext();
    std::unique_ptr<CRCMousePacketSender> sender = std::move(m_pMouseSender);
    // Never started: what the ended session still posts stays here.
    m_pMouseSender = std::make_unique<CRCMousePacketSender>();
    m_pMouseSender->Init(this);
    CSessionCloser::Launch(std::move(sender), std::move(channel), std::move(socket));
}
