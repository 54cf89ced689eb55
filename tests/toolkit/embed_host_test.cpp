// The main window in the socket of another process, as in a browser: tools/embedhost
// holds a GtkSocket, this test process creates its main window on the socket's X window
// (a foreign window here), and the popup it makes is reparented into the socket, which
// adopts it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/main_window.h"
#include "toolkit/message_listener.h"
#include "toolkit_test_support.h"

namespace {

using toolkit_test::LogHome;

// embedhost as a child process: its lines are read while this process's GLib loop runs.
class EmbedHost {
public:
    EmbedHost(int width, int height)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const std::string w = std::to_string(width), h = std::to_string(height);
            execl(EMBEDHOST_PATH, EMBEDHOST_PATH, "--width", w.c_str(), "--height", h.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~EmbedHost()
    {
        if (m_input >= 0)
            close(m_input);
        if (m_pid > 0) {
            int status = 0;
            // The end of its input ends it; give it a moment, then stop it.
            for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                toolkit_test::RunLoopFor(10);
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        if (m_output >= 0)
            close(m_output);
    }

    void send(const std::string& line) { (void)!write(m_input, (line + "\n").data(), line.size() + 1); }

    // The next line that starts with prefix (earlier lines are skipped), or "" after the
    // time limit; this process's loop runs meanwhile.
    std::string waitFor(const std::string& prefix, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            toolkit_test::RunLoopFor(5);
            pollfd fd{m_output, POLLIN, 0};
            if (poll(&fd, 1, 5) > 0) {
                char chunk[512];
                const ssize_t n = read(m_output, chunk, sizeof chunk);
                if (n <= 0)
                    return "";
                m_buffer.append(chunk, static_cast<size_t>(n));
            }
        }
        return "";
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

unsigned long Xid(const std::string& line, const std::string& prefix)
{
    return std::stoul(line.substr(prefix.size()), nullptr, 16);
}

class SizeListener : public Toolkit::MessageListener {
public:
    bool onResizeMainWindow(int, int, int w, int h, bool) override
    {
        width = w;
        height = h;
        return true;
    }
    int width = 0, height = 0;
};

TEST(EmbedHost, TheMainWindowLivesInTheSocketOfAnotherProcess)
{
    LogHome home;
    EmbedHost host(320, 240);
    const std::string socketLine = host.waitFor("EMBEDHOST SOCKET ");
    ASSERT_FALSE(socketLine.empty());
    const unsigned long socket = Xid(socketLine, "EMBEDHOST SOCKET ");

    SizeListener listener;
    auto mainWindow = std::make_unique<Toolkit::MainWindow>();
    mainWindow->registerListener(&listener, false);
    mainWindow->create(reinterpret_cast<void*>(uintptr_t{socket}), 0, 0, 320, 240);
    EXPECT_TRUE(home.logContains("GDK parent window not found, creating one.\n"));
    EXPECT_TRUE(home.logContains("reparenting GTK mainwindow\n"));
    EXPECT_TRUE(mainWindow->get()->isOwnWindow());
    const unsigned long popup = GDK_WINDOW_XID(gtk_widget_get_window(mainWindow->get()->getEmbeddedWindow()));

    // The socket adopts the popup as its plug.
    const std::string plugLine = host.waitFor("EMBEDHOST PLUG ADDED ");
    ASSERT_FALSE(plugLine.empty());
    EXPECT_EQ(Xid(plugLine, "EMBEDHOST PLUG ADDED "), popup);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", popup);
    const CommandResult tree = RunShell("xwininfo -tree -id " + std::to_string(socket));
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find(hex), std::string::npos) << tree.out;

    // Laid out and drawn: the container has the plug area's size and no event waits.
    GtkWidget* container = mainWindow->get()->getContainer();
    EXPECT_TRUE(toolkit_test::RunLoopUntil([&] { return container->allocation.width == 320; }));
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);

    // What the host shows in the plug area is the main window's white.
    test_files::TempDir dir("km-embed");
    host.send("snapshot " + (dir / "shot.png"));
    ASSERT_FALSE(host.waitFor("EMBEDHOST SNAPSHOT").empty());
    GdkPixbuf* shot = gdk_pixbuf_new_from_file((dir / "shot.png").c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    for (auto [x, y] : {std::pair{5, 5}, {160, 120}, {314, 234}}) {
        const guchar* p = pixels + y * stride + x * channels;
        EXPECT_EQ(p[0] << 16 | p[1] << 8 | p[2], 0xFFFFFF) << x << "," << y;
    }
    g_object_unref(shot);

    // The host resizes its socket: the main window hears the plug area's new size.
    host.send("size 400 300");
    EXPECT_TRUE(toolkit_test::RunLoopUntil([&] { return listener.width == 400 && listener.height == 300; }));

    // Deleting the main window takes its popup out of the socket.
    mainWindow.reset();
    EXPECT_FALSE(host.waitFor("EMBEDHOST PLUG REMOVED").empty());
    host.send("quit");
}

}  // namespace
