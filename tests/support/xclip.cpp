#include "support/xclip.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/gui_loop.h"

namespace km_test {

namespace {

// Forks xclip with the arguments; its standard input and output are the given ends
// (-1: /dev/null), its errors go to /dev/null.
pid_t StartXclip(const char* const* arguments, int input, int output)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(input >= 0 ? input : null, 0);
    dup2(output >= 0 ? output : null, 1);
    dup2(null, 2);
    execvp("xclip", const_cast<char* const*>(arguments));
    _exit(127);
}

void WriteAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

unsigned long ClipboardOwnerWindow()
{
    return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), gdk_x11_get_xatom_by_name("CLIPBOARD"));
}

XclipCopy::XclipCopy(const std::string& text, int timeoutMs)
{
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    const unsigned long before = ClipboardOwnerWindow();
    static const char* const kArguments[] = {"xclip", "-quiet", "-selection", "clipboard", "-i", nullptr};
    m_pid = StartXclip(kArguments, in[0], -1);
    close(in[0]);
    if (m_pid > 0)
        WriteAll(in[1], text);
    close(in[1]);
    if (m_pid <= 0)
        return;
    m_bOwns = RunLoopUntil(
        [this, before] {
            m_window = ClipboardOwnerWindow();
            return m_window != 0 && m_window != before;
        },
        timeoutMs);
}

XclipCopy::~XclipCopy()
{
    end();
}

void XclipCopy::end()
{
    if (m_pid <= 0)
        return;
    // An xclip that has exited lost the selection, and its window id may already be
    // another xclip's (X hands a gone client's ids to the next): only a live owner is
    // waited for.
    const bool exited = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
    const bool owned = m_bOwns && !exited && ClipboardOwnerWindow() == m_window;
    if (!exited) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    m_bOwns = false;
    // The selection has no owner once xclip's window is gone; let GTK hear of it.
    if (owned)
        RunLoopUntil([this] { return ClipboardOwnerWindow() != m_window; });
}

std::optional<std::string> XclipPaste(int timeoutMs)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::nullopt;
    static const char* const kArguments[] = {"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING", nullptr};
    const pid_t pid = StartXclip(kArguments, -1, out[1]);
    close(out[1]);
    if (pid <= 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    int status = 0;
    bool exited = false;
    auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
    };
    // The GLib loop runs meanwhile: this process may be the owner that xclip asks.
    RunLoopUntil(
        [&] {
            drain();
            exited = waitpid(pid, &status, WNOHANG) == pid;
            return exited;
        },
        timeoutMs);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    drain();
    close(out[0]);
    if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

}  // namespace km_test
