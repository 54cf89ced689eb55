// ToolbarSlot: a controller's pointer to its session toolbar, which the GUI thread sets
// once it has made the toolbar and the session thread waits for while it sets up the
// display (ISessionController::WaitForToolbar). The wait is bounded and ends early when
// the controller stops, so a session never hangs on a toolbar that will not come.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/system/win_types.h"
#include "session/session_toolbar.h"

class ToolbarSlot {
public:
    // GUI thread: the toolbar exists (or, with null, is gone).
    void Set(ISessionToolbar* toolbar)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pToolbar = toolbar;
        }
        m_changed.notify_all();
    }
    // Any thread.
    ISessionToolbar* Get() const { return m_pToolbar.load(); }
    // The toolbar once set, at most timeoutMs later; null on time-out or once stopped.
    ISessionToolbar* Wait(DWORD timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_bStopping || m_pToolbar.load() != nullptr; });
        return m_bStopping ? nullptr : m_pToolbar.load();
    }
    // The controller is stopping: waiters return null now and later.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopping = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<ISessionToolbar*> m_pToolbar{nullptr};  // written under m_mutex
    bool m_bStopping = false;                            // m_mutex
};
