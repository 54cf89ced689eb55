// The part of a message listener that worker-thread deliveries pass through. A delivery
// from a worker thread waits for the GUI thread; while it waits it is registered here,
// so that closing the listener to worker threads can withdraw it. The gate is shared
// (std::shared_ptr) between the listener and its waiting senders, so a sender that wakes
// after the listener is gone still finds it.
#pragma once

#include <mutex>
#include <vector>

namespace Toolkit {

// A delivery that waits for the GUI thread (made by the message layer's GTK half).
class PendingDelivery {
public:
    // Unless its handler has started or finished: marks the delivery withdrawn (no
    // handler runs for it afterwards) and wakes its sender, which returns false.
    virtual void withdraw() = 0;

protected:
    ~PendingDelivery() = default;
};

class DeliveryGate {
public:
    // Registers a waiting delivery; false (nothing registered) when the gate is closed.
    bool enter(PendingDelivery* delivery);
    // Removes it again; the sender calls this before it lets the delivery go.
    void leave(PendingDelivery* delivery);
    // Refuses new deliveries and withdraws the pending ones.
    void close();
    void open();
    bool isClosed() const;
    // How many deliveries wait (for diagnostics and tests).
    size_t pendingCount() const;

private:
    // Lock order: the gate's lock, then a delivery's own lock (withdraw runs under the
    // gate's lock); nothing takes the gate's lock while it holds a delivery's.
    mutable std::mutex m_lock;
    bool m_closed = false;
    std::vector<PendingDelivery*> m_pending;
};

}  // namespace Toolkit
