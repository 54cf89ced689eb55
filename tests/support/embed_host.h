// tools/embedhost as a child process of a GUI test: the browser's plug-in area in
// another process. Its lines are read while the test's GLib loop runs, so the test's
// own windows keep answering the X server meanwhile.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace km_test {

class EmbedHost {
public:
    // Starts embedhost with a socket of width x height (pid() is -1 when it cannot start).
    EmbedHost(int width, int height);
    // Starts it as the test browser: the plug-in library loaded in its process, showing
    // the page file, with further options (--script FILE, --xembed, --toolkit).
    EmbedHost(const std::string& library, const std::string& page, const std::vector<std::string>& options = {});
    // Closes its input, which ends it, and waits for it (stopped after 2 s).
    ~EmbedHost();
    EmbedHost(const EmbedHost&) = delete;
    EmbedHost& operator=(const EmbedHost&) = delete;

    pid_t pid() const { return m_pid; }
    // One command line ("size W H", "snapshot FILE", "quit").
    void send(const std::string& line);
    // The next line that starts with prefix (earlier ones are skipped), or "" when none
    // came within the time or the host's output ended.
    std::string waitFor(const std::string& prefix, int timeoutMs = 10000);
    // Waits for "EMBEDHOST SOCKET <xid>" and returns the socket's X window (0 if none).
    unsigned long waitForSocket();
    // The exit status once it has ended (-1 while it runs or when it did not exit).
    int waitForExit(int timeoutMs = 10000);

    // Every line read so far by waitFor, whether it matched or not.
    const std::string& seen() const { return m_seen; }

private:
    void start(const std::vector<std::string>& arguments);

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
    std::string m_seen;
    int m_exitCode = -1;
    bool m_reaped = false;
};

// The X window id at the end of an "EMBEDHOST ... <xid>" line (hex with 0x).
unsigned long EmbedHostXid(const std::string& line, const std::string& prefix);

}  // namespace km_test
