#include "session/notices/rc_onthefly.h"

#include "toolkit/log.h"
#include "toolkit/messages/messages.h"

CRCOnTheFlyHandler::CRCOnTheFlyHandler(Toolkit::MessageListener* listener) : m_pListener(listener) {}

CRCOnTheFlyHandler::~CRCOnTheFlyHandler()
{
    Reset();
}

void CRCOnTheFlyHandler::Update(CRCOnTheFlyItem* item)
{
    if (!item)
        return;
    CRCOnTheFlyItem copy;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        CRCOnTheFlyItem* stored = nullptr;
        // A few items at the most: the search stays short.
        for (const auto& known : m_items) {
            if (known->m_dwId == item->m_dwId) {
                stored = known.get();
                break;
            }
        }
        if (!stored) {
            const bool known = item->m_dwId >= 1 && item->m_dwId <= kKnownIds;
            if (!known && m_nUnknownIds >= kMaxUnknownIds) {
                if (!m_bDropLogged)
                    TK_LOG("on-the-fly items of more than %zu unknown ids are dropped (the first: %u)\n",
                           kMaxUnknownIds, static_cast<unsigned>(item->m_dwId));
                m_bDropLogged = true;
                return;
            }
            m_nUnknownIds += known ? 0 : 1;
            m_items.push_back(std::make_unique<CRCOnTheFlyItem>());
            stored = m_items.back().get();
        }
        *stored = *item;
        copy = *stored;
    }
    Send(copy);
}

void CRCOnTheFlyHandler::UpdateAll()
{
    std::vector<CRCOnTheFlyItem> snapshot;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        snapshot.reserve(m_items.size());
        for (const auto& item : m_items)
            snapshot.push_back(*item);
    }
    if (!m_pListener || snapshot.empty())
        return;
    std::vector<CRCOnTheFlyItem*> items;
    for (CRCOnTheFlyItem& item : snapshot)
        items.push_back(&item);
    Toolkit::MessageOnTheFlyUpdateItems message(items.data(), items.size());
    message.sendTo(m_pListener);
}

void CRCOnTheFlyHandler::Reset()
{
    std::vector<std::unique_ptr<CRCOnTheFlyItem>> gone;
    std::lock_guard<std::mutex> hold(m_lock);
    gone.swap(m_items);
    m_nUnknownIds = 0;
}

size_t CRCOnTheFlyHandler::GetCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.size();
}

void CRCOnTheFlyHandler::Send(CRCOnTheFlyItem& copy)
{
    if (!m_pListener)
        return;
    Toolkit::MessageOnTheFlyUpdateItem message(&copy);
    message.sendTo(m_pListener);
}
