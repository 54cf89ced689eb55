#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/waits.h"

namespace km_test {

namespace {

constexpr const char* kMarker = "KM_TEST_X_DISPLAY";

// The display number Xvfb writes to its -displayfd descriptor, or "" when it ends or does
// not write it in time.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got <= 0)
            return "";
        if (c == '\n')
            return number;
        number += c;
    }
    return "";
}

}  // namespace

XvfbServer::XvfbServer()
{
    if (const char* inherited = std::getenv(kMarker); inherited && *inherited) {
        m_display = inherited;
        setenv("DISPLAY", inherited, 1);
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // The write end must survive exec; everything Xvfb prints is noise here.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        fcntl(pipeFds[1], F_SETFD, 0);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    if (m_pid > 0) {
        const std::string number = ReadDisplayNumber(pipeFds[0]);
        if (!number.empty()) {
            m_display = ":" + number;
            setenv("DISPLAY", m_display.c_str(), 1);
            setenv(kMarker, m_display.c_str(), 1);
        }
    }
    close(pipeFds[0]);
}

XvfbServer::~XvfbServer()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status;
    waitpid(m_pid, &status, 0);
}

}  // namespace km_test
