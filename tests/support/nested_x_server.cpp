/*
 * Starts an Xvfb as wide as both monitors together and as tall as the taller one, then an Xephyr
 * on it whose two Xinerama screens are the monitors, and points DISPLAY at the Xephyr. Each
 * failure returns early, leaving the nested display empty and DISPLAY untouched. The destructor
 * restores DISPLAY only when it was changed, then stops both servers.
 */
#include "support/nested_x_server.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace km_test {

namespace {

std::string Size(MonitorSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

bool Covers(MonitorSize one, MonitorSize other)
{
    return one.width >= other.width && one.height >= other.height;
}

}  // namespace

NestedXServer::NestedXServer(MonitorSize left, MonitorSize right)
{
    // The covering monitor's screen goes first: left 1920x1080 and right 1280x1024 give leftFirst
    // true. Two sizes where each is wider but shorter than the other end here.
    const bool leftFirst = Covers(left, right);
    if (!leftFirst && !Covers(right, left))
        return;
    // For those sizes the host screen is "3200x1080x24".
    const MonitorSize both{left.width + right.width, std::max(left.height, right.height)};
    m_host = StartXServer({"Xvfb", "-screen", "0", Size(both) + "x24", "-nolisten", "tcp", "-noreset"});
    if (m_host.display.empty())
        return;
    const std::vector<std::string> leftScreen{"-origin", "0,0", "-screen", Size(left)};
    const std::vector<std::string> rightScreen{"-origin", std::to_string(left.width) + ",0", "-screen", Size(right)};
    std::vector<std::string> arguments{"Xephyr", "+xinerama", "-extension", "RANDR", "-nolisten", "tcp", "-noreset"};
    const std::vector<std::string>& first = leftFirst ? leftScreen : rightScreen;
    const std::vector<std::string>& second = leftFirst ? rightScreen : leftScreen;
    arguments.insert(arguments.end(), first.begin(), first.end());
    arguments.insert(arguments.end(), second.begin(), second.end());
    m_nested = StartXServer(arguments, m_host.display);
    if (m_nested.display.empty())
        return;
    if (const char* before = std::getenv("DISPLAY")) {
        m_hadDisplay = true;
        m_displayBefore = before;
    }
    setenv("DISPLAY", m_nested.display.c_str(), 1);
}

NestedXServer::~NestedXServer()
{
    if (!m_nested.display.empty()) {
        if (m_hadDisplay)
            setenv("DISPLAY", m_displayBefore.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    StopXServer(m_nested);
    StopXServer(m_host);
}

}  // namespace km_test
