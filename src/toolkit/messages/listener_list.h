// The ordered listener list of the main window and of a window, with the active counts
// it keeps (see MessageListener). Changed and walked on the GUI thread only.
#pragma once

#include <vector>

#include "toolkit/messages/message_listener.h"

namespace Toolkit {

class ListenerList {
public:
    // Removes the listener's entry as remove does, then inserts it at the front or the
    // back and raises its active count: registering it again only moves it.
    void add(MessageListener* listener, bool atFront);
    // Erases the listener's first entry and, only then, lowers its active count; false
    // when it was not in the list.
    bool remove(MessageListener* listener);
    // Empties the list, lowering each entry's active count.
    void clear();

    bool contains(const MessageListener* listener) const;
    size_t size() const { return m_listeners.size(); }
    // In list order. Walk a copy (snapshot) when handlers may change the list.
    const std::vector<MessageListener*>& listeners() const { return m_listeners; }
    std::vector<MessageListener*> snapshot() const { return m_listeners; }

private:
    std::vector<MessageListener*> m_listeners;
};

}  // namespace Toolkit
