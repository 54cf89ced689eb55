// An X server as a child process of a test: it picks a free display itself (-displayfd),
// prints nothing the test reads, and is stopped by its process id.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace km_test {

struct XServerProcess {
    pid_t pid = -1;       // -1: it did not start
    std::string display;  // ":N" once it announced it; "" when it ended or did not in time
};

// Starts the X server program with these arguments and "-displayfd", its display's
// number awaited within kProcessWaitMs (a start has taken a minute on a machine at ten
// times its cores' load). `hostDisplay`, when not empty, is the DISPLAY it runs on (a
// nested server's).
XServerProcess StartXServer(const std::vector<std::string>& arguments, const std::string& hostDisplay = "");
// Stops it (SIGTERM) and waits for its end; nothing for a pid of -1.
void StopXServer(const XServerProcess& server);

}  // namespace km_test
