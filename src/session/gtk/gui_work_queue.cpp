// The queue's items reach the GUI thread as one GLib idle source at a time (the only
// GLib call made off the GUI thread, as the toolkit's repaint requests do); the source
// holds the queue's state, so it may outlive the queue. GLib hands the source's data over
// under its own locks, which the thread checkers cannot see: a release store after the
// data is made and an acquire load before it is read order it for them.
#include "session/canvas/gui_work_queue.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/errors/km_assert.h"
#include "toolkit/gui_thread.h"

struct GuiWorkQueue::State {
    int priority = kDefaultPriority;
    std::mutex mutex;
    std::deque<std::function<void()>> items;  // mutex
    bool scheduled = false;                   // mutex: an idle source is pending
    bool closed = false;                      // mutex
};

namespace {

// The idle source's hold on the queue's state.
struct SourceHold {
    std::shared_ptr<GuiWorkQueue::State> state;
    std::atomic<bool> published{false};
};

gboolean RunQueued(gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* hold = static_cast<SourceHold*>(data);
    KM_ASSERT(hold->published.load(std::memory_order_acquire));
    GuiWorkQueue::State& state = *hold->state;
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.closed || state.items.empty()) {
            state.scheduled = false;
            return FALSE;
        }
        work = std::move(state.items.front());
        state.items.pop_front();
    }
    work();
    // One item a turn of the loop: a worker may post faster than the items run (a host's
    // backlog of picture switches), and the loop's sources of higher priority (the
    // browser's own events) take their turn between any two. The next turn runs the next
    // item, or ends the source when none is left.
    return TRUE;
}

void DeleteHold(gpointer data)
{
    auto* hold = static_cast<SourceHold*>(data);
    KM_ASSERT(hold->published.load(std::memory_order_acquire));
    delete hold;
}

}  // namespace

GuiWorkQueue::GuiWorkQueue(int priority) : m_state(std::make_shared<State>())
{
    m_state->priority = priority;
}

GuiWorkQueue::~GuiWorkQueue()
{
    Close();
}

void GuiWorkQueue::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->closed)
            return;
        m_state->items.push_back(std::move(work));
        if (m_state->scheduled)
            return;
        m_state->scheduled = true;
    }
    auto* hold = new SourceHold;
    hold->state = m_state;
    hold->published.store(true, std::memory_order_release);
    g_idle_add_full(m_state->priority, RunQueued, hold, DeleteHold);
}

void GuiWorkQueue::Close()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->closed = true;
        dropped.swap(m_state->items);
    }
}
