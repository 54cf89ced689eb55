// The command target of a scene's windows: every event they report becomes a
// UIDEMO EVENT line of the host.
#pragma once

#include "uidemo_host.h"
#include "widgets/ig2ui_control_command_target.h"

namespace uidemo {

class EventPrinter : public IG2UIControlCommandTarget {
public:
    explicit EventPrinter(UiDemoHost& host) : m_host(host) {}
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override
    {
        m_host.reportEvent(id, event, a, b);
        return 0;
    }

private:
    UiDemoHost& m_host;
};

}  // namespace uidemo
