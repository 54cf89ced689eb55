/*
 * Runs an X server as a forked child whose -displayfd is a pipe's write end, reads the display
 * number it writes there, and stops it with SIGTERM and a blocking waitpid. The pipe is
 * close-on-exec in both processes. Only the child clears that flag on the write end, so the
 * parent's read ends at end of file once the server exits or its exec fails.
 */
#include "support/x_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/waits.h"

namespace km_test {

namespace {

// The display number the server writes to its -displayfd descriptor, or "" when it ends
// or does not write it in time.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Short polls keep the deadline checked even while the server writes nothing.
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char c;
        const ssize_t got = read(fd, &c, 1);
        // End of file means the server ended or its exec failed, since the parent holds no write
        // end.
        if (got <= 0)
            return "";
        if (c == '\n')
            return number;
        number += c;
    }
    return "";
}

}  // namespace

XServerProcess StartXServer(const std::vector<std::string>& arguments, const std::string& hostDisplay)
{
    XServerProcess server;
    int pipeFds[2];
    if (arguments.empty() || pipe2(pipeFds, O_CLOEXEC) != 0)
        return server;
    const std::string fd = std::to_string(pipeFds[1]);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.insert(argv.end(), {"-displayfd", fd.c_str(), nullptr});
    server.pid = fork();
    if (server.pid == 0) {
        // The write end must survive exec; everything the server prints is noise here.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // Cleared only after the fork, so the parent's copy stays close-on-exec.
        fcntl(pipeFds[1], F_SETFD, 0);
        if (!hostDisplay.empty())
            setenv("DISPLAY", hostDisplay.c_str(), 1);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // Without this close, the read would never see end of file from a server that died.
    close(pipeFds[1]);
    if (server.pid > 0) {
        const std::string number = ReadDisplayNumber(pipeFds[0]);
        if (!number.empty())
            server.display = ":" + number;
    }
    close(pipeFds[0]);
    return server;
}

void StopXServer(const XServerProcess& server)
{
    if (server.pid <= 0)
        return;
    kill(server.pid, SIGTERM);
    int status;
    waitpid(server.pid, &status, 0);
}

}  // namespace km_test
