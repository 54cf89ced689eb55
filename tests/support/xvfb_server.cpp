/*
 * Reuses the X display named by the marker variable, or starts Xvfb and puts its display in both
 * DISPLAY and the marker, so that processes started from here inherit both and use the same
 * server.
 */
#include "support/xvfb_server.h"

#include <cstdlib>

namespace km_test {

namespace {

constexpr const char* kMarker = "KM_TEST_X_DISPLAY";

}  // namespace

XvfbServer::XvfbServer()
{
    // An empty marker counts as unset, so a fresh Xvfb is started.
    if (const char* inherited = std::getenv(kMarker); inherited && *inherited) {
        m_display = inherited;
        setenv("DISPLAY", inherited, 1);
        return;
    }
    m_server = StartXServer({"Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    if (!m_server.display.empty()) {
        m_display = m_server.display;
        setenv("DISPLAY", m_display.c_str(), 1);
        setenv(kMarker, m_display.c_str(), 1);
    }
}

XvfbServer::~XvfbServer()
{
    StopXServer(m_server);
}

}  // namespace km_test
