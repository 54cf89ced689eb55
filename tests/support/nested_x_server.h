// Two monitors side by side, of different sizes, for the tests of what places itself by
// the monitor that shows it: Xephyr with two screens joined by Xinerama (RandR off, so GTK
// 2 reads the heads) on an Xvfb of its own that holds its windows (Xvfb's own +xinerama
// stacks its heads at 0,0). While it lives, DISPLAY names it: the programs the test
// starts (the test browser, xdotool, a window manager) use it; the test's own GTK stays
// on the suite's server. Both servers are stopped by their process ids when it goes, and
// DISPLAY names what it named before.
//
// Xephyr keeps the pointer on each of its screens within the first screen's size: the
// monitor that covers the other is its first screen (placed with -origin), so that the
// pointer reaches every point of both. XTest's motion stays on the screen the pointer is
// on; xdotool's moves (warps) go anywhere.
#pragma once

#include <string>

#include "support/x_server_process.h"

namespace km_test {

struct MonitorSize {
    int width, height;
};

class NestedXServer {
public:
    // `left` at (0, 0), `right` at (left.width, 0). Fails (display() empty) when either
    // server does not start in time, or neither monitor covers the other.
    NestedXServer(MonitorSize left, MonitorSize right);
    ~NestedXServer();
    NestedXServer(const NestedXServer&) = delete;
    NestedXServer& operator=(const NestedXServer&) = delete;

    const std::string& display() const { return m_nested.display; }

private:
    XServerProcess m_host, m_nested;
    std::string m_displayBefore;
    bool m_hadDisplay = false;
};

}  // namespace km_test
