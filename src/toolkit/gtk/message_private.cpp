#include "toolkit/gtk/message_private.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/errors/km_assert.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/message.h"
#include "toolkit/messages/message_listener.h"

namespace Toolkit {

namespace {

std::atomic<unsigned> s_timeoutMs{MessagePrivate::kTimeoutMs};

// The state of one worker delivery, shared by its sender and its idle source.
class MessageDelivery final : public PendingDelivery {
public:
    explicit MessageDelivery(Message* message) : m_message(message) {}

    void withdraw() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_done || m_running || m_withdrawn)
            return;
        m_withdrawn = true;
        m_eventID = 0;
        m_wake.notify_all();
    }

    void addRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    static void releaseFromSource(gpointer data) { static_cast<MessageDelivery*>(data)->release(); }

    std::mutex m_lock;
    std::condition_variable m_wake;  // steady clock: waits use the monotonic clock
    // Valid only while the delivery is neither withdrawn nor done.
    Message* const m_message;
    bool m_running = false;  // the handler has begun
    bool m_done = false;     // the handler has returned
    bool m_withdrawn = false;
    guint m_eventID = 0;  // the pending idle source, 0 when none
    // Set before the source is attached and read first by its callback: GLib hands the
    // delivery over under its own locks, which ThreadSanitizer does not see.
    std::atomic<bool> m_handedOver{false};

private:
    ~MessageDelivery() = default;
    std::atomic<int> m_references{1};
};

}  // namespace

bool MessagePrivate::directCallAllowed() const
{
    return isGUIThread();
}

unsigned MessagePrivate::timeoutMs()
{
    return s_timeoutMs.load(std::memory_order_relaxed);
}

void MessagePrivate::setTimeoutForTesting(unsigned milliseconds)
{
    s_timeoutMs.store(milliseconds ? milliseconds : kTimeoutMs, std::memory_order_relaxed);
}

void MessagePrivate::send()
{
    if (directCallAllowed()) {
        m_message->sendCallback();
        return;
    }
    sendFromWorker();
}

void MessagePrivate::sendFromWorker()
{
    const std::shared_ptr<DeliveryGate> gate = m_message->getListener()->deliveryGate();
    auto* delivery = new MessageDelivery(m_message);
    if (!gate->enter(delivery)) {
        TK_LOG("Listener is closed to worker threads, message ignored\n");
        delivery->release();
        return;
    }

    GSource* source = g_idle_source_new();
    g_source_set_priority(source, kPriority);
    delivery->addRef();  // the source's, dropped when GLib lets the source go
    g_source_set_callback(source, &MessagePrivate::sendCallback, delivery, &MessageDelivery::releaseFromSource);

    bool timedOut = false;
    bool withdrawn = false;
    {
        std::unique_lock<std::mutex> hold(delivery->m_lock);
        delivery->m_handedOver.store(true, std::memory_order_release);
        delivery->m_eventID = g_source_attach(source, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs());
        while (!delivery->m_done && !delivery->m_withdrawn) {
            if (delivery->m_running) {
                // The handler uses the message: wait for it whatever the deadline.
                delivery->m_wake.wait(hold);
                continue;
            }
            if (delivery->m_wake.wait_until(hold, deadline) == std::cv_status::timeout && !delivery->m_done &&
                !delivery->m_running && !delivery->m_withdrawn) {
                delivery->m_withdrawn = true;
                delivery->m_eventID = 0;
                timedOut = true;
            }
        }
        withdrawn = delivery->m_withdrawn;
    }
    if (withdrawn)
        g_source_destroy(source);
    g_source_unref(source);
    gate->leave(delivery);
    if (timedOut)
        TK_LOG("Message timed out\n");
    else if (withdrawn)
        TK_LOG("Listener closed to worker threads, message withdrawn\n");
    delivery->release();
}

gboolean MessagePrivate::sendCallback(void* data)
{
    KM_ASSERT(data);
    KM_ASSERT_GUI_THREAD();
    auto* delivery = static_cast<MessageDelivery*>(data);
    KM_ASSERT(delivery->m_handedOver.load(std::memory_order_acquire));
    // A reference of the callback's own: GLib may let the source's go on the sender's
    // thread as soon as this returns, and the references order that after all done here.
    delivery->addRef();
    Message* message = nullptr;
    {
        std::lock_guard<std::mutex> hold(delivery->m_lock);
        if (delivery->m_withdrawn) {
            TK_LOG_STATIC("eventID is 0, we're already destroyed. Not emitting event.\n");
        } else {
            delivery->m_running = true;
            message = delivery->m_message;
        }
    }
    if (message) {
        try {
            message->sendCallback();
        } catch (...) {
            // An exception cannot cross GLib's C frames; the sender sees the result false.
            TK_LOG_STATIC("message handler threw an exception\n");
        }
        {
            std::lock_guard<std::mutex> hold(delivery->m_lock);
            delivery->m_running = false;
            delivery->m_done = true;
            delivery->m_eventID = 0;
        }
        delivery->m_wake.notify_all();
    }
    delivery->release();
    // Let the handler's effects reach the screen before control returns to the browser.
    if (gdk_display_get_default()) {
        while (gdk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
    return FALSE;
}

}  // namespace Toolkit
