// The host's monitor and terminal-session lists on their way to the toolbar. The session
// thread hands each list over as it is read and goes on at once; at the GUI thread's next
// turn the newest list of each kind reaches the controller's listener as the messages of
// a list (the list emptied, its entries added, their check marks), and the check marks of
// terminal sessions reach the toolbar's CheckTS after their entries. A list reaches the
// GUI thread no longer than a toolbar keeps (ISessionToolbar::kMaxListItems). A host that
// sends a list faster than the GUI thread draws costs the toolbar one list a turn, and the
// log one line with the count of lists that turn took.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "toolkit/messages/gui_call.h"

class ISessionController;

class HostListsHandover {
public:
    struct Monitor {
        CString name;
        LONGLONG id = 0;
        bool shown = false;
    };
    struct Session {
        CString text;  // the entry's text
        LONG id = 0;
        bool shown = false;
    };

    // controller: outlives the handover; nothing is handed over while it has no listener.
    explicit HostListsHandover(ISessionController* controller);
    // On the GUI thread: lists not yet delivered are dropped.
    ~HostListsHandover() = default;
    HostListsHandover(const HostListsHandover&) = delete;
    HostListsHandover& operator=(const HostListsHandover&) = delete;

    // Any thread (at once on the GUI thread): the newest monitor list. rebuilt: the list
    // differs from the one before, so the toolbar's list is built again; otherwise only
    // the check marks move.
    void HandMonitors(std::vector<Monitor> monitors, bool rebuilt);
    // The same for the terminal sessions, whose list is always built again.
    void HandSessions(std::vector<Session> sessions);

private:
    struct PendingMonitors {
        std::vector<Monitor> monitors;
        bool rebuilt = false;
    };

    // GUI thread: the newest lists to the controller.
    void Deliver();
    void DeliverMonitors(const PendingMonitors& pending);
    void DeliverSessions(const std::vector<Session>& sessions);
    // The lists handed over since the last delivery, when more than one, in the log.
    void LogCoalesced(const char* what, size_t lists);

    ISessionController* m_pCtrl;
    std::mutex m_lock;  // a leaf: never held while a message is delivered
    std::optional<PendingMonitors> m_monitors;       // m_lock
    std::optional<std::vector<Session>> m_sessions;  // m_lock
    size_t m_nMonitorLists = 0;                      // m_lock: handed over since the last delivery
    size_t m_nSessionLists = 0;                      // m_lock
    // Last: destroyed first, so that no delivery begins on a handover being torn down.
    Toolkit::CoalescedGUICall m_delivery;
};
