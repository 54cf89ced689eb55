/*
 * Holds the connecting dialog's state where the GUI thread and connection workers meet, all under
 * m_lock: stage statuses, caption, title, auto-close and the log workers write to. Attach on the
 * GUI thread sets the log, a repaint queue and the repaint callback. SetStage, from any thread,
 * records a status and posts one repaint until the repaint takes the stages. Detach, also run by
 * the destructor, clears all of this, closes the log to workers and waits for every
 * WriteFromWorker in progress.
 */
#include "dialogs/connecting_flow_mirror.h"

#include "dialogs/gtk/v2or_connection_status_window_private.h"
#include "session/canvas/gui_work_queue.h"
#include "toolkit/gui_thread.h"

namespace {

// The repaints run after the X events and GTK's own redraws (GLib's default idle
// priority, below GTK's 120): a worker that marks stages without pause cannot hold the
// window's drawing back.
constexpr int kRepaintPriority = 200;

}  // namespace

ConnectingFlowMirror::ConnectingFlowMirror() = default;

ConnectingFlowMirror::~ConnectingFlowMirror()
{
    Detach();
}

void ConnectingFlowMirror::Attach(V2ORConnectionStatusWindowPrivate* log, std::function<void()> repaint,
                                  bool autoClose)
{
    KM_ASSERT_GUI_THREAD();
    // The queue is built before the lock is taken.
    auto repaints = std::make_unique<GuiWorkQueue>(kRepaintPriority);
    std::lock_guard<std::mutex> hold(m_lock);
    m_log = log;
    m_repaints = std::move(repaints);
    m_repaint = std::move(repaint);
    m_repaintQueued = false;
    m_autoClose = autoClose;
}

void ConnectingFlowMirror::Detach()
{
    KM_ASSERT_GUI_THREAD();
    V2ORConnectionStatusWindowPrivate* log = nullptr;
    std::unique_ptr<GuiWorkQueue> repaints;
    std::function<void()> repaint;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        log = m_log;
        m_log = nullptr;
        repaints = std::move(m_repaints);
        repaint = std::move(m_repaint);
        m_repaint = nullptr;
        m_repaintQueued = false;
        m_autoClose = false;
    }
    // Closed first, so that a worker waiting in the half wakes and leaves; only then can
    // the wait for the writers end.
    if (log)
        log->closeToWorkers();
    std::unique_lock<std::mutex> hold(m_lock);
    // The moved-out queue and callback are destroyed when the function returns, after this wait
    // and outside the lock.
    m_writersDone.wait(hold, [this] { return m_writers == 0; });
}

bool ConnectingFlowMirror::SetStage(int index, CConnectDlg::TaskStatus status)
{
    // An out-of-range index, or a call before Attach or after Detach, changes nothing and returns
    // false.
    if (index < 0 || index >= kStages)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_repaints)
        return false;
    m_stages[static_cast<size_t>(index)] = status;
    // Repaints are coalesced: three stage changes before the repaint runs post only one, and
    // TakeStages clears the flag so the next change posts again.
    if (!m_repaintQueued) {
        m_repaintQueued = true;
        m_repaints->Post(m_repaint);
    }
    return true;
}

// For the repaint: reads the stages and lets the next SetStage queue another repaint.
ConnectingFlowMirror::Stages ConnectingFlowMirror::TakeStages()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_repaintQueued = false;
    return m_stages;
}

// Reads the stages without touching the queued flag.
ConnectingFlowMirror::Stages ConnectingFlowMirror::GetStages()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stages;
}

void ConnectingFlowMirror::SetCaption(const wchar_t* caption)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_caption = caption ? caption : L"";
}

void ConnectingFlowMirror::SetTitle(const wchar_t* title)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_title = title ? title : L"";
}

std::wstring ConnectingFlowMirror::GetCaption()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_caption;
}

std::wstring ConnectingFlowMirror::GetTitle()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_title;
}

bool ConnectingFlowMirror::GetAutoClose()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_autoClose;
}

void ConnectingFlowMirror::SetAutoClose(bool ticked)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Ignored while detached, so the false that Detach set stays.
    if (m_repaints)
        m_autoClose = ticked;
}

bool ConnectingFlowMirror::WriteFromWorker(CString line)
{
    V2ORConnectionStatusWindowPrivate* log = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_log)
            return false;
        log = m_log;
        ++m_writers;
    }
    // The write happens outside the lock, so a slow write blocks no other caller; the writer count
    // keeps Detach waiting until it returns.
    const bool written = log->Write(line);
    std::lock_guard<std::mutex> hold(m_lock);
    if (--m_writers == 0)
        m_writersDone.notify_all();
    return written;
}
