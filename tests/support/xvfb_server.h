// An Xvfb server of the test process's own, for the GUI suites: it picks a free display
// itself (-displayfd), listens on no TCP port, and is stopped by its process id when the
// object goes. Death-test children and other processes the test starts inherit DISPLAY
// and the marker variable KM_TEST_X_DISPLAY, so they use the same server.
#pragma once

#include <string>

#include "support/x_server_process.h"

namespace km_test {

class XvfbServer {
public:
    // Starts the server unless KM_TEST_X_DISPLAY names one already (a child of the test
    // process); on success DISPLAY names it. Fails (display() empty) when Xvfb ends, or does
    // not announce its display within kProcessWaitMs (it has taken a minute on a machine
    // at ten times its cores' load).
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return m_display; }

private:
    XServerProcess m_server;  // none when the display was inherited
    std::string m_display;
};

}  // namespace km_test
