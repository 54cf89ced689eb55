// The host's on-the-fly items (packet 127): options that the host lets the user change
// while the session runs (1 clipboard synchronisation, 2 blank the host's screen, 3 lock
// the host's keyboard), and the task's store of them.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "toolkit/messages/gui_call.h"

namespace Toolkit {
class MessageListener;
}

class CRCOnTheFlyItem {
public:
    CString m_strLabel;
    DWORD m_dwId = 0;
    DWORD m_dwChangeable = 0;  // 1: the user may change it
    DWORD m_dwTicked = 0;      // non-zero: on
};

// The items in the order their ids first arrived. Update runs on the session thread,
// UpdateAll and Reset on the GUI thread; the store's lock (a leaf) is never held while a
// message is delivered.
//
// Update does not wait for the GUI thread: it stores the item and marks it changed, and
// at the GUI thread's next turn the changed items go to the listener with their newest
// state, one Toolkit::MessageOnTheFlyUpdateItem (or Toolkit::MessageOnTheFlyUpdateItems
// for several) carrying copies valid during the delivery. A host that sends one item
// faster than the GUI thread draws costs the toolbar one update a turn, and the log one
// line with the count of updates that turn took.
//
// The host chooses the ids: the store keeps the items of the ids that mean something
// (1 to kKnownIds) and of at most kMaxUnknownIds others; items of further ids are
// dropped unreported (logged once), so neither the store nor the toolbar's work grows
// with what the host sends.
class CRCOnTheFlyHandler {
public:
    // 1 clipboard synchronisation, 2 blank screen, 3 lock keyboard, 4 connect the printer.
    static constexpr DWORD kKnownIds = 4;
    static constexpr size_t kMaxUnknownIds = 8;

    // listener: where the item messages go (not owned; may be null: nothing is sent).
    explicit CRCOnTheFlyHandler(Toolkit::MessageListener* listener);
    // On the GUI thread: changes not yet delivered are dropped.
    ~CRCOnTheFlyHandler();
    CRCOnTheFlyHandler(const CRCOnTheFlyHandler&) = delete;
    CRCOnTheFlyHandler& operator=(const CRCOnTheFlyHandler&) = delete;

    // Stores the item (or refreshes the stored one of its id) for the listener's next
    // delivery (at once on the GUI thread); an item of an unknown id beyond the bound is
    // dropped.
    void Update(CRCOnTheFlyItem* item);
    // Reports every stored item again, in order, from a copy of the store, several in one
    // Toolkit::MessageOnTheFlyUpdateItems (a rebuilt toolbar lays itself out once).
    void UpdateAll();
    // Deletes all items.
    void Reset();
    // The number of items stored.
    size_t GetCount();

private:
    struct StoredItem {
        CRCOnTheFlyItem item;
        bool changed = false;  // not yet delivered
    };

    // GUI thread: the changed items' newest state to the listener.
    void DeliverChanged();
    // GUI thread: the items to the listener, in one message when there are several.
    void Send(std::vector<CRCOnTheFlyItem>& items);

    Toolkit::MessageListener* m_pListener;
    std::mutex m_lock;
    std::vector<StoredItem> m_items;  // m_lock
    size_t m_nUnknownIds = 0;         // m_lock: stored items of unknown ids
    bool m_bDropLogged = false;       // m_lock
    size_t m_nUpdates = 0;            // m_lock: updates stored since the last delivery
    // Last: destroyed first, so that no delivery begins on a store being torn down.
    Toolkit::CoalescedGUICall m_delivery;
};
