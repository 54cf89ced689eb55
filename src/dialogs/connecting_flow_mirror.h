// ConnectingFlowMirror: the part of the connecting dialog that the session thread may
// touch. The session thread marks stages (the context's failure marks), sets caption and
// title, reads the auto-close tick and writes log lines, all while the GUI thread may
// rebuild or destroy the dialog's window. Those calls touch only this mirror: the stage
// marks, texts and tick under its lock, never the element tree or GTK. A stage change
// queues one repaint for the GUI thread without waiting; the queue belongs to the
// current window and is closed with it, so a late repaint does nothing. Log lines from
// a worker go to the window's half, which the mirror keeps away from destruction while
// they are under way.
//
// The mirror lives as long as the dialog, whatever happens to its windows. Lock order:
// this mirror's lock, then the repaint queue's own; nothing is called under the lock
// that waits for the GUI thread.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/cstring.h"
#include "transport/connect_dlg.h"

class GuiWorkQueue;
class V2ORConnectionStatusWindowPrivate;

class ConnectingFlowMirror {
public:
    static constexpr int kStages = 4;
    using Stages = std::array<CConnectDlg::TaskStatus, kStages>;

    ConnectingFlowMirror();
    // GUI thread; the window must have been detached.
    ~ConnectingFlowMirror();
    ConnectingFlowMirror(const ConnectingFlowMirror&) = delete;
    ConnectingFlowMirror& operator=(const ConnectingFlowMirror&) = delete;

    // GUI thread: a window was built. Its half takes the workers' log lines; a change of
    // the marks runs `repaint` on the GUI thread later; the tick starts as given.
    void Attach(V2ORConnectionStatusWindowPrivate* log, std::function<void()> repaint, bool autoClose);
    // GUI thread: the window goes. Workers' lines are refused (those waiting return
    // false) and the call returns once no worker uses the half any more; queued repaints
    // are dropped; the tick reads 0. Nothing when no window is attached.
    void Detach();

    // Any thread. Stores the mark of stage `index` and queues one repaint; false (nothing
    // stored) without a window.
    bool SetStage(int index, CConnectDlg::TaskStatus status);
    // GUI thread: the marks, and a repaint may be queued again.
    Stages TakeStages();
    Stages GetStages();

    // Any thread.
    void SetCaption(const wchar_t* caption);
    void SetTitle(const wchar_t* title);
    std::wstring GetCaption();
    std::wstring GetTitle();
    // Any thread: the auto-close tick; 0 without a window.
    bool GetAutoClose();
    // GUI thread: the box changed (nothing without a window).
    void SetAutoClose(bool ticked);

    // A worker thread: the line to the window's log through its half, waiting for the GUI
    // thread; false when there is no window or the line did not arrive.
    bool WriteFromWorker(CString line);

private:
    std::mutex m_lock;
    std::condition_variable m_writersDone;      // m_writers fell to 0
    Stages m_stages{};                          // m_lock
    std::wstring m_caption, m_title;            // m_lock
    bool m_autoClose = false;                   // m_lock
    bool m_repaintQueued = false;               // m_lock
    std::unique_ptr<GuiWorkQueue> m_repaints;   // m_lock; null without a window
    std::function<void()> m_repaint;            // m_lock
    V2ORConnectionStatusWindowPrivate* m_log = nullptr;  // m_lock
    int m_writers = 0;                          // m_lock: workers using m_log
};
