/*
 * Implements the UI context's bookkeeping: the window lists, the element map used to search by id,
 * the per-window message queues, the monitored pointers, and the owned style and skins. Windows
 * join and leave through the header's templates and through the remove and unregister calls here.
 * The destructor tears down in a fixed order. It nulls the monitored pointers before deleting the
 * remaining windows, so a dying window that reads one of those pointers finds null.
 */
#include "widgets/v2or_instance_global_data.h"

#include <algorithm>

#include "platform/kernel/wthread.h"
#include "widgets/v2or_global_event_handler.h"
#include "widgets/v2or_layout_element.h"
#include "widgets/v2or_skin_factory.h"
#include "widgets/v2or_style.h"

// Records the creating thread's id and creates the owned style; the image store starts empty.
V2ORInstanceGlobalData::V2ORInstanceGlobalData() : m_dwOwnerThreadID(GetCurrentThreadId()), m_pStyle(new V2ORStyle)
{
}

V2ORInstanceGlobalData::~V2ORInstanceGlobalData()
{
    // The handler is told first, while the rest of the context is still whole.
    if (m_pGlobalEventHandler)
        m_pGlobalEventHandler->DetachContext(this);
    // These are nulled before any window is deleted, so code run by a dying window sees null
    // through them.
    for (V2ORInstanceGlobalData** pointer : m_monitoredPointers)
        *pointer = nullptr;
    deleteRegisteredWindows();
    delete m_pStyle;
    delete m_pSkins;
}

void V2ORInstanceGlobalData::deleteRegisteredWindows()
{
    // Each window unregisters itself as it dies, and may take others with it: take the
    // first entry, delete its window, and erase the entry only if it is still there.
    while (!m_windowQueues.empty()) {
        // Example: with windows A and B registered, deleting A's element may unregister both. The
        // find then misses, nothing is erased, and the loop ends on an empty map. If a window did
        // not unregister itself, the erase removes it, so the loop moves on either way.
        const auto first = m_windowQueues.begin();
        V2ORLayoutWindow* window = first->first;
        delete first->second.element;
        const auto still = m_windowQueues.find(window);
        if (still != m_windowQueues.end())
            m_windowQueues.erase(still);
    }
}

void V2ORInstanceGlobalData::SetV2ORSkins(V2ORSkinFactory* skins)
{
    // Setting the same pointer again returns early, so the current skins are not deleted while
    // they are still held.
    if (skins == m_pSkins)
        return;
    // Passing null deletes the current skins and leaves none.
    delete m_pSkins;
    m_pSkins = skins;
}

void V2ORInstanceGlobalData::SetGlobalEventHandler(V2ORGlobalEventHandler* handler)
{
    if (!handler)
        return;
    m_pGlobalEventHandler = handler;
    handler->AttachContext(this);
}

void V2ORInstanceGlobalData::ForgetGlobalEventHandler(V2ORGlobalEventHandler* handler)
{
    // Only the stored handler clears the pointer; any other handler leaves it in place.
    if (m_pGlobalEventHandler == handler)
        m_pGlobalEventHandler = nullptr;
}

V2ORStyleSheet* V2ORInstanceGlobalData::GetGlobalStyleSheet()
{
    return m_pStyle->GetStyleSheet();
}

void V2ORInstanceGlobalData::RemovePopupWindow(V2ORLayoutPopupWindow* popup)
{
    // Removes every list entry for that window and its element-map entry; a window that is not
    // listed changes nothing.
    m_popupWindows.remove(popup);
    m_listedElements.erase(popup);
}

void V2ORInstanceGlobalData::RemoveChildWindow(V2ORLayoutChildWindow* child)
{
    m_childWindows.remove(child);
    m_listedElements.erase(child);
}

V2ORLayoutElement* V2ORInstanceGlobalData::GetElementControlByID(unsigned id, unsigned)
{
    // For one listed window, its tree is searched first and then the window itself; a window
    // missing from the element map yields null.
    const auto searchWindow = [&](const void* window) -> V2ORLayoutElement* {
        const auto listed = m_listedElements.find(window);
        if (listed == m_listedElements.end())
            return nullptr;
        V2ORLayoutElement* element = listed->second;
        if (V2ORLayoutElement* found = element->GetElementControlByID(static_cast<int>(id)))
            return found;
        return element->m_nID == id ? element : nullptr;
    };
    auto popup = m_popupWindows.begin();
    auto child = m_childWindows.begin();
    // The two lists are walked alternately, one window at a time, until both are exhausted. With
    // popups P1 and P2 and child C1, the order is P1, C1, P2, and the first match wins.
    while (popup != m_popupWindows.end() || child != m_childWindows.end()) {
        if (popup != m_popupWindows.end())
            if (V2ORLayoutElement* found = searchWindow(*popup++))
                return found;
        if (child != m_childWindows.end())
            if (V2ORLayoutElement* found = searchWindow(*child++))
                return found;
    }
    return nullptr;
}

void V2ORInstanceGlobalData::registerWindow(V2ORLayoutWindow* window, V2ORLayoutElement* element)
{
    // Assigning through operator[] replaces any earlier entry for the same window, discarding its
    // old queue and the messages in it.
    m_windowQueues[window] = {std::make_unique<V2ORElementQueue>(), element};
}

void V2ORInstanceGlobalData::UnRegisterWindow(V2ORLayoutWindow* window)
{
    // Erasing destroys the queue through its unique_ptr; erasing a window that is not registered
    // does nothing.
    m_windowQueues.erase(window);
}

V2ORElementQueue* V2ORInstanceGlobalData::GetWindowMessageQueue(V2ORLayoutWindow* window)
{
    const auto found = m_windowQueues.find(window);
    return found == m_windowQueues.end() ? nullptr : found->second.queue.get();
}

void V2ORInstanceGlobalData::RegisterMonitoredPointer(V2ORInstanceGlobalData** pointer)
{
    // Removing and then appending keeps a single entry and moves it to the end.
    m_monitoredPointers.remove(pointer);
    m_monitoredPointers.push_back(pointer);
}

void V2ORInstanceGlobalData::UnRegisterMonitoredPointer(V2ORInstanceGlobalData** pointer)
{
    m_monitoredPointers.remove(pointer);
}
