// Helpers of the toolkit tests: the GLib loop of the GUI thread (the test's main
// thread) run for a while, and a temporary home in which the log is initialised.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace toolkit_test {

// Runs the default GLib context on the calling thread until done() holds or the time
// limit has passed; returns done().
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the loop for the given time.
void RunLoopFor(int milliseconds);

// A temporary HOME with ".zelvaro" (and the switch file "enable_log" when enabled), in
// which the log is initialised afresh. The old HOME and an uninitialised log are
// restored at the end. With captureStdout, standard output is captured until takeStdout
// (test failures reported meanwhile go there too: take it before asserting).
class LogHome {
public:
    explicit LogHome(bool enabled = true, bool makeFolder = true, bool captureStdout = false);
    ~LogHome();
    LogHome(const LogHome&) = delete;
    LogHome& operator=(const LogHome&) = delete;

    const std::string& path() const { return m_home; }
    std::string logPath() const { return m_home + "/.zelvaro/kmctrl.log"; }
    // The log file's text so far.
    std::string logText() const;
    bool logContains(const std::string& part) const { return logText().find(part) != std::string::npos; }
    size_t logCount(const std::string& part) const;
    // Ends the capture of standard output and returns what was written meanwhile.
    std::string takeStdout();

private:
    std::string m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
    bool m_capturing;
};

}  // namespace toolkit_test
