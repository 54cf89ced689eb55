#include "toolkit/messages/gui_call.h"

#include <glib.h>

#include <atomic>
#include <mutex>

#include "platform/errors/km_assert.h"
#include "toolkit/gtk/message_private.h"
#include "toolkit/gui_thread.h"

namespace Toolkit {

namespace {

// The call on its way to the GUI thread. GLib hands it over under its own locks, which
// ThreadSanitizer does not see: the flag publishes the function to the thread that runs it.
struct QueuedCall {
    std::function<void()> call;
    std::atomic<bool> published{false};
};

gboolean RunCall(gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* queued = static_cast<QueuedCall*>(data);
    KM_ASSERT(queued->published.load(std::memory_order_acquire));
    queued->call();
    return FALSE;
}

void DeleteCall(gpointer data)
{
    auto* queued = static_cast<QueuedCall*>(data);
    KM_ASSERT(queued->published.load(std::memory_order_acquire));
    delete queued;
}

}  // namespace

void queueGUICall(std::function<void()> call)
{
    if (!call)
        return;
    auto* queued = new QueuedCall;
    queued->call = std::move(call);
    queued->published.store(true, std::memory_order_release);
    // g_idle_add_full attaches to the default context, which any thread may do.
    g_idle_add_full(MessagePrivate::kPriority, RunCall, queued, DeleteCall);
}

struct CoalescedGUICall::State {
    std::mutex lock;
    bool queued = false;     // lock: a run is queued and has not begun
    bool cancelled = false;  // lock: the owner is gone
    std::function<void()> call;
};

CoalescedGUICall::CoalescedGUICall(std::function<void()> call) : m_state(std::make_shared<State>())
{
    m_state->call = std::move(call);
}

CoalescedGUICall::~CoalescedGUICall()
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->cancelled = true;
}

void CoalescedGUICall::request()
{
    if (isGUIThread()) {
        m_state->call();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        if (m_state->queued || m_state->cancelled)
            return;
        m_state->queued = true;
    }
    // The run keeps the state: it may begin after the owner is gone.
    queueGUICall([state = m_state] {
        {
            std::lock_guard<std::mutex> hold(state->lock);
            // Requests from here on queue the next run: what they store comes after what
            // this run takes.
            state->queued = false;
            if (state->cancelled)
                return;
        }
        state->call();
    });
}

}  // namespace Toolkit
