#include "toolkit/gtk/repaint_wakeup.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/errors/km_assert.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/gui_thread.h"

namespace Toolkit {

namespace {

struct Pending {
    std::shared_ptr<RepaintTarget> target;
    uint64_t generation;
};

class Wakeup {
public:
    Wakeup()
    {
        m_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_fd < 0) {
            m_made.store(true, std::memory_order_release);
            return;
        }
        static GSourceFuncs funcs = {nullptr, nullptr, &Wakeup::Dispatch, nullptr, nullptr, nullptr};
        GSource* source = g_source_new(&funcs, sizeof(GSource));
        g_source_add_unix_fd(source, m_fd, G_IO_IN);
        g_source_set_priority(source, WindowPrivate::kRepaintPriority);
        g_source_set_callback(source, nullptr, this, nullptr);
        g_source_attach(source, nullptr);
        // The default context keeps it for the life of the process.
        g_source_unref(source);
        // GLib hands the source to the GUI thread under its own locks, which the thread
        // checkers cannot see: this store and the load in Drain order it for them.
        m_made.store(true, std::memory_order_release);
    }

    void Post(Pending pending)
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            first = m_pending.empty();
            m_pending.push_back(std::move(pending));
        }
        if (first)
            Signal();
    }

private:
    void Signal()
    {
        if (m_fd >= 0) {
            const uint64_t one = 1;
            if (write(m_fd, &one, sizeof one) == sizeof one)
                return;
        }
        g_idle_add_full(WindowPrivate::kRepaintPriority, &Wakeup::Idle, this, nullptr);
    }

    // GUI thread: runs what was posted; what asks for another turn is posted again.
    void Drain()
    {
        KM_ASSERT_GUI_THREAD();
        KM_ASSERT(m_made.load(std::memory_order_acquire));
        if (m_fd >= 0) {
            uint64_t count = 0;
            (void)!read(m_fd, &count, sizeof count);
        }
        std::vector<Pending> due;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            due.swap(m_pending);
        }
        for (Pending& each : due) {
            if (WindowPrivate::runRequest(each.target, each.generation))
                Post(std::move(each));
        }
    }

    static gboolean Dispatch(GSource*, GSourceFunc, gpointer data)
    {
        static_cast<Wakeup*>(data)->Drain();
        return G_SOURCE_CONTINUE;
    }

    static gboolean Idle(gpointer data)
    {
        static_cast<Wakeup*>(data)->Drain();
        return G_SOURCE_REMOVE;
    }

    std::mutex m_mutex;
    std::vector<Pending> m_pending;  // m_mutex
    int m_fd = -1;
    std::atomic<bool> m_made{false};
};

}  // namespace

void RepaintWakeup::post(std::shared_ptr<RepaintTarget> target, uint64_t generation)
{
    // Made once, by whichever thread asks first; it lives as long as the process.
    static Wakeup* wakeup = new Wakeup;
    wakeup->Post({std::move(target), generation});
}

}  // namespace Toolkit
