#include "support/window_manager.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/support/run_command.h"
#include "support/waits.h"

extern char** environ;

namespace km_test {

namespace {

// twm needs fonts that the X server has built in (and runs in a locale that asks for no
// others).
constexpr const char* kTwmConfiguration =
    "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n"
    "RandomPlacement\nNoTitle\n"
    "\"F9\" = : window : f.focus\n";
constexpr const char* kOpenboxConfiguration =
    "<?xml version=\"1.0\"?>\n"
    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
    "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
    "</openbox_config>\n";

}  // namespace

bool WindowManagerRuns()
{
    // Read from the root window's masks of all clients: taking the redirection to see
    // whether it is held would hold it for a moment, and a window manager starting in
    // that moment gives up ("A window manager is already running").
    const std::string check = std::string(KM_PYTHON) +
                              " -c 'from Xlib import display, X\n"
                              "d = display.Display()\n"
                              "masks = d.screen().root.get_attributes().all_event_masks\n"
                              "print(\"runs\" if masks & X.SubstructureRedirectMask else \"none\")'";
    return RunShell(check).out.find("runs") == 0;
}

WindowManager::WindowManager(WindowManagerKind kind, const std::string& configuration)
{
    const bool twm = kind == WindowManagerKind::Twm;
    std::ofstream(configuration) << (twm ? kTwmConfiguration : kOpenboxConfiguration);
    const std::vector<std::string> command =
        twm ? std::vector<std::string>{"env", "LC_ALL=C", "twm", "-f", configuration}
            : std::vector<std::string>{"openbox", "--sm-disable", "--config-file", configuration};
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    m_running = WaitUntil(
        [&] {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;  // it ended: it will not run
            }
            return WindowManagerRuns();
        },
        kProcessWaitMs, 50);
    m_running = m_running && m_pid > 0;
}

WindowManager::~WindowManager()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const bool ended = WaitUntil([&] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, kProcessWaitMs, 20);
    if (!ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

}  // namespace km_test
