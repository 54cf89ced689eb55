#include "session/notices/host_lists_handover.h"

#include <utility>

#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "toolkit/log.h"
#include "toolkit/messages/message_listener.h"
#include "toolkit/messages/messages.h"

namespace {

// A list longer than a toolbar keeps loses its tail here, before the GUI thread: each
// entry costs that thread its messages, and the toolbar would drop the entry. One log
// line says so, not one for each entry dropped.
template <typename Entry>
void CutToToolbarBound(std::vector<Entry>& list, const char* what)
{
    constexpr size_t bound = ISessionToolbar::kMaxListItems;
    if (list.size() <= bound)
        return;
    TK_LOG_STATIC("%s list of %zu entries cut to the first %zu\n", what, list.size(), bound);
    list.erase(list.begin() + bound, list.end());
}

}  // namespace

HostListsHandover::HostListsHandover(ISessionController* controller)
    : m_pCtrl(controller), m_delivery([this] { Deliver(); })
{
}

void HostListsHandover::HandMonitors(std::vector<Monitor> monitors, bool rebuilt)
{
    if (!m_pCtrl->GetSessionListener())
        return;
    CutToToolbarBound(monitors, "monitor");
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A rebuild still waiting stays one: the newest list replaces the list it builds.
        const bool pendingRebuild = m_monitors && m_monitors->rebuilt;
        m_monitors = PendingMonitors{std::move(monitors), rebuilt || pendingRebuild};
        ++m_nMonitorLists;
    }
    m_delivery.request();
}

void HostListsHandover::HandSessions(std::vector<Session> sessions)
{
    if (!m_pCtrl->GetSessionListener())
        return;
    CutToToolbarBound(sessions, "terminal-session");
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sessions = std::move(sessions);
        ++m_nSessionLists;
    }
    m_delivery.request();
}

void HostListsHandover::Deliver()
{
    std::optional<PendingMonitors> monitors;
    std::optional<std::vector<Session>> sessions;
    size_t monitorLists = 0, sessionLists = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        monitors.swap(m_monitors);
        sessions.swap(m_sessions);
        std::swap(monitorLists, m_nMonitorLists);
        std::swap(sessionLists, m_nSessionLists);
    }
    LogCoalesced("monitor", monitorLists);
    LogCoalesced("terminal-session", sessionLists);
    // Delivered for the session thread: what its own messages would find refused is lost.
    Toolkit::MessageListener* listener = m_pCtrl->GetSessionListener();
    if (!listener || !listener->takesWorkerDeliveries())
        return;
    if (monitors)
        DeliverMonitors(*monitors);
    if (sessions)
        DeliverSessions(*sessions);
}

void HostListsHandover::DeliverMonitors(const PendingMonitors& pending)
{
    Toolkit::MessageListener* listener = m_pCtrl->GetSessionListener();
    if (pending.rebuilt) {
        Toolkit::MessageToolbarRemoveMonitors remove;
        remove.sendTo(listener);
    }
    DWORD index = 0;
    for (const Monitor& monitor : pending.monitors) {
        if (pending.rebuilt) {
            Toolkit::MessageToolbarAddMonitor add(monitor.name, monitor.id);
            add.sendTo(listener);
        }
        Toolkit::MessageToolbarCheckMonitor check(index++, monitor.shown);
        check.sendTo(listener);
    }
}

void HostListsHandover::DeliverSessions(const std::vector<Session>& sessions)
{
    Toolkit::MessageListener* listener = m_pCtrl->GetSessionListener();
    Toolkit::MessageToolbarRemoveAllTerminalServers removeAll;
    removeAll.sendTo(listener);
    int index = 0;
    for (const Session& session : sessions) {
        Toolkit::MessageToolbarAddTerminalServer add(session.text, session.id);
        add.sendTo(listener);
        // Looked for each time: a handler may have taken the toolbar away.
        if (ISessionToolbar* toolbar = m_pCtrl->GetToolbar())
            toolbar->CheckTS(index, session.shown);
        ++index;
    }
}

void HostListsHandover::LogCoalesced(const char* what, size_t lists)
{
    if (lists > 1)
        TK_LOG("%zu %s lists since the last turn: the newest goes on\n", lists, what);
}
