/*
 * Keeps each listener's m_activeCount equal to the number of its entries across the lists: each
 * insert raises it by one and each erase lowers it by one.
 */
#include "toolkit/messages/listener_list.h"

#include <algorithm>

namespace Toolkit {

void ListenerList::add(MessageListener* listener, bool atFront)
{
    // Removing first keeps at most one entry per list, so a second add only moves the listener: a
    // count of 1 drops to 0 and goes back to 1.
    remove(listener);
    if (atFront)
        m_listeners.insert(m_listeners.begin(), listener);
    else
        m_listeners.push_back(listener);
    listener->m_activeCount.fetch_add(1);
}

bool ListenerList::remove(MessageListener* listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found == m_listeners.end())
        return false;
    m_listeners.erase(found);
    listener->m_activeCount.fetch_sub(1);
    return true;
}

void ListenerList::clear()
{
    for (MessageListener* listener : m_listeners)
        listener->m_activeCount.fetch_sub(1);
    m_listeners.clear();
}

bool ListenerList::contains(const MessageListener* listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

}  // namespace Toolkit
