#include "toolkit/messages/gui_call.h"

#include <glib.h>

#include <atomic>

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

}  // namespace Toolkit
