// A program run as a child process of a GUI test that prints lines and takes commands on
// its standard input (embedhost, uidemo). Its lines are read while the test's GLib loop
// runs, so the test's own windows keep answering the X server meanwhile.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/waits.h"

namespace km_test {

class LineProcess {
public:
    // Starts the program with the arguments (pid() is -1 when it cannot start).
    LineProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Closes its input, which ends it, and waits for it (stopped after 2 s).
    virtual ~LineProcess();
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // One command line.
    void send(const std::string& line);
    // The next line that starts with prefix (earlier ones are skipped), or "" when none
    // came within the time or the output ended.
    std::string waitFor(const std::string& prefix, int timeoutMs = kProcessWaitMs);
    // The exit status once it has ended (-1 while it runs or when it did not exit). A
    // sanitized program's end (its leak check) can take a minute on a loaded machine.
    int waitForExit(int timeoutMs = kProcessWaitMs);

    // Every line read so far by waitFor, whether it matched or not.
    const std::string& seen() const { return m_seen; }

protected:
    LineProcess() = default;
    void start(const std::string& program, const std::vector<std::string>& arguments);

private:
    // Appends what the child has written (waiting up to waitMs for it); false when nothing
    // came or the output ended.
    bool readSome(int waitMs);

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
    std::string m_seen;
    int m_exitCode = -1;
    bool m_reaped = false;
};

}  // namespace km_test
