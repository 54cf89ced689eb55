// tools/embedhost as a child process of a GUI test: the browser's plug-in area in
// another process (its lines read while the test's GLib loop runs).
#pragma once

#include <string>
#include <vector>

#include "support/line_process.h"

namespace km_test {

class EmbedHost : public LineProcess {
public:
    // Starts embedhost with a socket of width x height (pid() is -1 when it cannot start).
    EmbedHost(int width, int height);
    // Starts it as the test browser: the plug-in library loaded in its process, showing
    // the page file, with further options (--script FILE, --xembed, --toolkit). Commands:
    // "size W H", "snapshot FILE", "quit".
    EmbedHost(const std::string& library, const std::string& page, const std::vector<std::string>& options = {});

    // Waits for "EMBEDHOST SOCKET <xid>" and returns the socket's X window (0 if none).
    unsigned long waitForSocket();
};

// The embed host these tests start: the program KM_TEST_BROWSER names when it is set (the
// release build's, say), else this build's.
std::string EmbedHostProgram();

// The X window id at the end of an "EMBEDHOST ... <xid>" line (hex with 0x).
unsigned long EmbedHostXid(const std::string& line, const std::string& prefix);

}  // namespace km_test
