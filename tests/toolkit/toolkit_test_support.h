// Helpers of the toolkit tests: the GLib loop of the GUI thread (tests/support/gui_loop.h)
// and a temporary home in which the log is initialised.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/gui_loop.h"

namespace toolkit_test {

using km_test::RunLoopFor;
using km_test::RunLoopUntil;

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
