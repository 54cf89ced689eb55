#include "session/notices/rc_onthefly.h"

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
        for (const auto& known : m_items) {
            if (known->m_dwId == item->m_dwId) {
                stored = known.get();
                break;
            }
        }
        if (!stored) {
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
    for (CRCOnTheFlyItem& item : snapshot)
        Send(item);
}

void CRCOnTheFlyHandler::Reset()
{
    std::vector<std::unique_ptr<CRCOnTheFlyItem>> gone;
    std::lock_guard<std::mutex> hold(m_lock);
    gone.swap(m_items);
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
