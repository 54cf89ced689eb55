/*
 * Keeps the closed flag and the list of registered waiting deliveries under one mutex: enter
 * refuses while closed, and close withdraws every registered delivery in list order.
 */
#include "toolkit/messages/delivery_gate.h"

#include <algorithm>

namespace Toolkit {

bool DeliveryGate::enter(PendingDelivery* delivery)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Checked and appended under the lock that close takes, so a delivery is either refused here
    // or withdrawn by a later close, never missed.
    if (m_closed)
        return false;
    m_pending.push_back(delivery);
    return true;
}

void DeliveryGate::leave(PendingDelivery* delivery)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = std::find(m_pending.begin(), m_pending.end(), delivery);
    if (found != m_pending.end())
        m_pending.erase(found);
}

void DeliveryGate::close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
    // Under the lock: a registered delivery stays alive until its sender has left.
    for (PendingDelivery* delivery : m_pending)
        delivery->withdraw();
}

void DeliveryGate::open()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Reopening does not undo earlier withdrawals; only later calls to enter are taken.
    m_closed = false;
}

bool DeliveryGate::isClosed() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closed;
}

size_t DeliveryGate::pendingCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending.size();
}

}  // namespace Toolkit
