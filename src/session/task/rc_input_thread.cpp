// The session thread: from the connection through the receive loop to EndRun, and the
// channel multiplexer's life inside the task.
#include "session/task/rc_input_thread.h"

#include <mutex>
#include <new>
#include <string>

#include "session/task/rc_task.h"
#include "session/render/repaint_batch.h"
#include "session/session_controller.h"
#include "session/channels/vchannel.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

// Catalogue texts of the dialog.
constexpr int kMsgCaptionConnecting = 14;
constexpr int kMsgTitleConnecting = 186;
constexpr int kMsgTitleDisconnected = 8;
constexpr int kMsgCaptionDisconnected = 413;
constexpr int kMsgCaptionReady = 427;
constexpr int kMsgTitleReady = 159;
constexpr int kMsgButtonContinue = 459;
constexpr uint64_t kTimeoutSlackMs = 100;
// The session's end when the input's sender cannot start.
constexpr wchar_t kInputNotStarted[] = L"The input to the remote computer could not be started.";

}  // namespace

void CRCInputThread::Run()
{
    CRCTask& task = *m_pTask;
    task.SetDialogCaption(kMsgCaptionConnecting);
    task.SetDialogTitle(kMsgTitleConnecting);
    const int connected = task.Connect();
    if (connected && task.IsV5() && !task.m_bKilled && task.MakeChannels()) {
        task.m_nState = CRCTask::kStateRunning;
        task.LockInput();
        task.InitDisplay();
        if (task.m_pMouseSender->Start()) {
            task.SendWantAutoClipboard();
            task.SendInitialSetting();
            task.Context()->IconsOK();
            task.SetDialogCaption(kMsgCaptionReady);
            task.SetDialogTitle(kMsgTitleReady);
            Toolkit::MessageConnectingDialogSetButtonText button(task.Context()->GetMsg(kMsgButtonContinue));
            task.SendToController(button);
            Toolkit::MessageConnectingDialogSetState ready(CConnectDlg::STATE_READY);
            task.SendToController(ready);
            if (task.m_pConnDlg && task.m_pConnDlg->GetAutoClose()) {
                Toolkit::MessageConnectingDialogHide hide;
                task.SendToController(hide);
            }
        } else {
            // Without its thread no input, clipboard or answer would ever reach the host.
            task.EndSession(kInputNotStarted);
        }
        CVChannel* channel = task.m_pChannel.load();
        CVChannel::RecvEnd end;
        {
            // The screen's repaints of one read are asked for together, before the next read.
            RepaintBatch repaints;
            channel->SetBatchEndCallback([](void* batch) { static_cast<RepaintBatch*>(batch)->Flush(); }, &repaints);
            end = channel->RecvLoop();
            channel->SetBatchEndCallback(nullptr, nullptr);
        }
        if (end == CVChannel::RecvEnd::ProtocolError)
            task.Disconnect(L"Protocol error");
        else
            task.LogConnectionEnd(channel->GetEndReason());
        // A connection handed on keeps its input's sender: what it holds still goes out.
        if (!task.m_bHandingOver)
            task.m_pMouseSender->Stop();
        task.DestroyDisplay();
        task.SetDialogTitle(kMsgTitleDisconnected);
    } else if (connected) {
        task.SetDialogTitle(kMsgTitleDisconnected);
    } else if (!task.m_Options.CONNECTMSGS) {
        // Otherwise the host's own connect messages stay as the title.
        task.SetDialogTitle(kMsgTitleDisconnected);
    }
    task.SetDialogCaption(kMsgCaptionDisconnected);
}

void CRCInputThread::OnThreadExit()
{
    m_pTask->EndRun();
}

void CRCTask::LogConnectionEnd(const VChannelEndReason& end)
{
    // A session that this side ended has said why already.
    if (m_bKilled || m_nState != kStateRunning || !m_pSocket || end.cause == VChannelEndCause::None)
        return;
    // A close that this side began otherwise (a cancel, the connection dropped) ended
    // the reads or writes: it is the client's, whatever the socket met.
    if (m_bCancel || Context()->m_bCancel || m_pSocket->GetErrorText() == kClosedByTheClient) {
        ConnLog(kClosedByTheClient);
        return;
    }
    // A failed read or write that waited for the socket's whole time-out (give or take
    // the clock's rounding) met the host's silence; anything shorter, the connection's end.
    const auto timedOut = [&](DWORD timeoutMs) {
        return timeoutMs != kNoSocketTimeout && end.waitedMs + kTimeoutSlackMs >= timeoutMs;
    };
    const std::wstring seconds = std::to_wstring(end.waitedMs / 1000);
    std::wstring text;
    switch (end.cause) {
    case VChannelEndCause::ReadFailed:
        text = timedOut(m_pSocket->GetRecvTimeout())
                   ? L"No data from the host for " + seconds + L" s: the connection is closed."
                   : L"The host closed the connection.";
        break;
    case VChannelEndCause::WriteFailed:
        text = timedOut(m_pSocket->GetSendTimeout())
                   ? L"The host took no data for " + seconds + L" s: the connection is closed."
                   : L"The connection failed while sending to the host.";
        break;
    case VChannelEndCause::None:
        return;
    }
    Context()->ConnLog(text.c_str());
}

void CRCTask::EndRun()
{
    Toolkit::MessageConnectingDialogDisconnected disconnected;
    SendToController(disconnected);
    if (Toolkit::MessageListener* listener = m_pCtrl->GetSessionListener())
        (new Toolkit::MessageWarnParent())->postTo(listener);
    Disconnect(L"");
    m_nState = kStateEnded;
    // A connection handed on goes to its closer whole once this thread has ended.
    if (!m_bHandingOver)
        DeleteChannel();
}

bool CRCTask::MakeChannels()
{
    std::shared_ptr<CVChannel> channel;
    try {
        channel = std::make_shared<CVChannel>(m_pSocket, 1);
        const DWORD tags[] = {kVChannelTagRCTL, kVChannelTagCRSR, kVChannelTagPRNT, kVChannelTagCLIP,
                              kVChannelTagPROG};
        const int priorities[] = {6, 8, 1, 1, 6};
        for (int i = 0; i < 5; ++i)
            channel->RegisterChannel(tags[i], cbCallBack, this, priorities[i], kChannelRingSize);
    } catch (const std::bad_alloc&) {
        TK_LOG("no memory for the channels\n");
        return false;
    }
    channel->SetProgressCallback(kVChannelTagCLIP, cbProgressCallback, this);
    // The sender's batches go straight to the multiplexer, never through this task.
    m_pMouseSender->SendThrough(channel);
    std::unique_lock<std::shared_mutex> hold(m_channelLock);
    m_pChannel = channel.get();
    m_pChannelOwner = std::move(channel);
    return true;
}

void CRCTask::DeleteChannel()
{
    CVChannel* channel = m_pChannel.load();
    if (!channel)
        return;
    // Senders inside the multiplexer give up, so the lock below comes free.
    channel->Stop();
    m_pMouseSender->SendThrough(nullptr);
    std::shared_ptr<CVChannel> owner;
    {
        std::unique_lock<std::shared_mutex> hold(m_channelLock);
        m_pChannel = nullptr;
        owner = std::move(m_pChannelOwner);
    }
    // A batch of the mouse sender still under way ends with the multiplexer stopped and
    // lets go of it (the stream is deleted only after that thread has ended).
    owner.reset();
}

int CRCTask::ChannelSend(DWORD tag, const void* data, DWORD length)
{
    if (Toolkit::isGUIThread())
        return SendInOrder(tag, data, length);
    return SendOnChannel(tag, data, length);
}

int CRCTask::SendOnChannel(DWORD tag, const void* data, DWORD length)
{
    std::shared_lock<std::shared_mutex> hold(m_channelLock);
    CVChannel* channel = m_pChannel.load();
    return channel ? channel->Send(tag, data, length) : 0;
}

int CRCTask::SendInOrder(DWORD tag, const void* data, DWORD length)
{
    if (!data)
        return 0;
    {
        // Held exclusively only while the multiplexer goes away: then nothing is sent.
        std::shared_lock<std::shared_mutex> hold(m_channelLock, std::try_to_lock);
        CVChannel* channel = hold.owns_lock() ? m_pChannel.load() : nullptr;
        if (!channel || channel->IsStopped())
            return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (Toolkit::isGUIThread())
        return m_pMouseSender->PostPackets(tag, bytes, length) ? 1 : 0;
    // A worker may wait: its packet goes after the input queued before it and before the
    // worker's own later sends (the session's start settings, its closing event).
    if (m_pMouseSender->PostPacketsAndWait(tag, bytes, length))
        return 1;
    return SendOnChannel(tag, data, length);
}

void CRCTask::cbCallBack(DWORD tag, void* data, DWORD length, void* task)
{
    static_cast<CRCTask*>(task)->ReceivedData(tag, data, length);
}

void CRCTask::cbProgressCallback(void* task, DWORD tag, int direction, DWORD done, DWORD total, DWORD reserved)
{
    static_cast<CRCTask*>(task)->HandleProgress(tag, direction, done, total, reserved);
}
