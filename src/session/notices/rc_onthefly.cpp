/*
 * Update stores each item by its id under m_lock and asks m_delivery for a GUI turn. At that turn
 * DeliverChanged copies the changed items out under the lock and sends them only after releasing
 * it, so a listener's handler never runs with the store locked. UpdateAll resends copies of every
 * stored item in the same way. Send chooses the single-item or several-item message.
 */
#include "session/notices/rc_onthefly.h"

#include "toolkit/log.h"
#include "toolkit/messages/message_listener.h"
#include "toolkit/messages/messages.h"

CRCOnTheFlyHandler::CRCOnTheFlyHandler(Toolkit::MessageListener* listener)
    : m_pListener(listener), m_delivery([this] { DeliverChanged(); })
{
}

CRCOnTheFlyHandler::~CRCOnTheFlyHandler()
{
    Reset();
}

void CRCOnTheFlyHandler::Update(CRCOnTheFlyItem* item)
{
    if (!item)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        StoredItem* stored = nullptr;
        // A few items at the most: the search stays short.
        for (StoredItem& known : m_items) {
            if (known.item.m_dwId == item->m_dwId) {
                stored = &known;
                break;
            }
        }
        if (!stored) {
            // Ids 1 to 4 count as known; 0 and anything above 4 count as unknown. Once 8 unknown
            // ids are stored, a ninth new unknown id is dropped, but later updates to those 8 are
            // still stored.
            const bool known = item->m_dwId >= 1 && item->m_dwId <= kKnownIds;
            if (!known && m_nUnknownIds >= kMaxUnknownIds) {
                if (!m_bDropLogged)
                    TK_LOG("on-the-fly items of more than %zu unknown ids are dropped (the first: %u)\n",
                           kMaxUnknownIds, static_cast<unsigned>(item->m_dwId));
                m_bDropLogged = true;
                return;
            }
            m_nUnknownIds += known ? 0 : 1;
            // This pointer stays valid only until the vector grows again, so the item is filled in
            // at once while the lock is held.
            stored = &m_items.emplace_back();
        }
        stored->item = *item;
        stored->changed = true;
        ++m_nUpdates;
    }
    if (m_pListener)
        m_delivery.request();
}

void CRCOnTheFlyHandler::DeliverChanged()
{
    std::vector<CRCOnTheFlyItem> changed;
    size_t updates = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (StoredItem& stored : m_items) {
            if (stored.changed)
                changed.push_back(stored.item);
            // Flags are cleared even when the delivery is refused below, so those changes are lost
            // rather than retried.
            stored.changed = false;
        }
        updates = m_nUpdates;
        m_nUpdates = 0;
    }
    // Delivered for the session thread: what its own messages would find refused is lost.
    if (changed.empty() || !m_pListener->takesWorkerDeliveries())
        return;
    // Repeated updates to one id count separately: five updates of id 2 and one of id 3 give
    // updates 6 and changed 2, so this line is logged.
    if (updates > changed.size())
        TK_LOG("%zu on-the-fly updates since the last turn: the newest of %zu item(s) goes on\n", updates,
               changed.size());
    Send(changed);
}

void CRCOnTheFlyHandler::UpdateAll()
{
    std::vector<CRCOnTheFlyItem> snapshot;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        snapshot.reserve(m_items.size());
        for (const StoredItem& stored : m_items)
            snapshot.push_back(stored.item);
    }
    Send(snapshot);
}

void CRCOnTheFlyHandler::Reset()
{
    std::vector<StoredItem> gone;
    // The lock is declared after gone, so it is released first and the old items are destroyed
    // outside it.
    std::lock_guard<std::mutex> hold(m_lock);
    gone.swap(m_items);
    m_nUnknownIds = 0;
    m_nUpdates = 0;
}

size_t CRCOnTheFlyHandler::GetCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.size();
}

void CRCOnTheFlyHandler::Send(std::vector<CRCOnTheFlyItem>& items)
{
    if (!m_pListener || items.empty())
        return;
    if (items.size() == 1) {
        Toolkit::MessageOnTheFlyUpdateItem message(&items.front());
        message.sendTo(m_pListener);
        return;
    }
    // These pointers refer to the caller's vector, which must outlive the synchronous sendTo.
    std::vector<CRCOnTheFlyItem*> pointers;
    for (CRCOnTheFlyItem& item : items)
        pointers.push_back(&item);
    Toolkit::MessageOnTheFlyUpdateItems message(pointers.data(), pointers.size());
    message.sendTo(m_pListener);
}
