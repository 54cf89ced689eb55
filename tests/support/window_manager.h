// A window manager on the test's own X server, started by the test before the windows it
// should manage are mapped, and stopped by its process id when the object goes (the X
// server maps the windows it framed back onto the root window):
//   twm      keeps the X focus on the window that F9 (f.focus) named, else lets it follow
//            the pointer; places new windows itself (RandomPlacement) and knows nothing of
//            full screen (no _NET_SUPPORTED at all);
//   openbox  click to focus: a new window gets the focus (on GTK's focus window, through
//            WM_TAKE_FOCUS), the pointer's moves never move it; honours full screen.
#pragma once

#include <sys/types.h>

#include <string>

namespace km_test {

enum class WindowManagerKind { Twm, Openbox };

class WindowManager {
public:
    // Writes its configuration to the file `configuration` (a path in the test's temporary
    // folder) and starts it; running() once it holds the root window's redirection
    // (within the bound for another program).
    WindowManager(WindowManagerKind kind, const std::string& configuration);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return m_running; }

private:
    pid_t m_pid = -1;
    bool m_running = false;
};

// Whether a window manager runs on the X server of DISPLAY: it holds the root window's
// substructure redirection.
bool WindowManagerRuns();

}  // namespace km_test
