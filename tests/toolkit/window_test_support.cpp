/*
 * Implements the window-test helpers. A GTK top-level window with a socket stands for the browser
 * area; MainWindowHost creates the main window in it and waits until its plug has the full size.
 * The recording listener turns each window callback into one text line. Outside programs (xdotool,
 * import, compare, xwininfo) run in child processes while this process's GLib loop usually keeps
 * turning, so the X events they cause are handled meanwhile. Settle and SettleUntilIdle empty both
 * the X server's queue and the loop before a test checks what happened.
 */
#include "window_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/waits.h"

namespace toolkit_test {

BrowserArea::BrowserArea(int width, int height)
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    m_socket = gtk_socket_new();
    // A browser keeps its plug-in's socket when the plug leaves it (GTK destroys a socket
    // whose plug-removed signal is not handled).
    g_signal_connect(m_socket, "plug-removed", G_CALLBACK(+[](GtkSocket*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    gtk_widget_set_size_request(m_socket, width, height);
    gtk_container_add(GTK_CONTAINER(m_window), m_socket);
    gtk_widget_show_all(m_window);
}

BrowserArea::~BrowserArea()
{
    // The plug, when one is embedded, is destroyed before the window that holds its socket.
    if (GtkWidget* plug = socket()->plug_widget)
        gtk_widget_destroy(plug);
    gtk_widget_destroy(m_window);
}

bool BrowserArea::plugHasSize(int width, int height) const
{
    // Polls with the loop turning, because embedding and resizing reach this process as X events;
    // before the plug has a GdkWindow the size reads as 0 x 0.
    return RunLoopUntil([&] {
        GtkWidget* plug = socket()->plug_widget;
        int w = 0, h = 0;
        if (plug && gtk_widget_get_window(plug))
            gdk_drawable_get_size(GDK_DRAWABLE(gtk_widget_get_window(plug)), &w, &h);
        return w == width && h == height;
    });
}

MainWindowHost::MainWindowHost(int width, int height) : area(width, height)
{
    mainWindow.create(area.handle(), 0, 0, width, height);
    // Waits until the main window's plug is embedded at the full size, so tests start on a
    // laid-out window.
    area.plugHasSize(width, height);
}

namespace {

std::string Hex(unsigned int value)
{
    char text[16];
    // Upper-case hexadecimal with a prefix: 65 gives "0x41".
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string Call(const char* name, int a, int b, long long c)
{
    // Call("move", 50, 60, 0) gives "move(50,60,0)".
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")";
}

}  // namespace

bool RecordingWindowListener::onPaint(Toolkit::Rect* area)
{
    events.push_back("paint(" + std::to_string(area->left) + "," + std::to_string(area->top) + "," +
                     std::to_string(area->right) + "," + std::to_string(area->bottom) + ")");
    return true;
}

bool RecordingWindowListener::onMouseMove(int x, int y, DWORD buttons)
{
    events.push_back(Call("move", x, y, buttons));
    return true;
}

bool RecordingWindowListener::onMouseButtonDown(int x, int y, DWORD button)
{
    events.push_back(Call("down", x, y, button));
    return true;
}

bool RecordingWindowListener::onMouseButtonUp(int x, int y, DWORD button)
{
    events.push_back(Call("up", x, y, button));
    return true;
}

bool RecordingWindowListener::onMouseScroll(int x, int y, int delta)
{
    events.push_back(Call("scroll", x, y, delta));
    return true;
}

bool RecordingWindowListener::onKeyDown(unsigned int vk, unsigned int)
{
    events.push_back("keyDown(" + Hex(vk) + ")");
    return true;
}

bool RecordingWindowListener::onKeyUp(unsigned int vk, unsigned int)
{
    events.push_back("keyUp(" + Hex(vk) + ")");
    return true;
}

bool RecordingWindowListener::onKillFocus(Toolkit::KeyboardLoss how)
{
    // Any loss that is neither Pointer nor Focus is recorded as inside.
    events.push_back(how == Toolkit::KeyboardLoss::Pointer ? "killFocus(pointer)"
                     : how == Toolkit::KeyboardLoss::Focus ? "killFocus(focus)"
                                                           : "killFocus(inside)");
    return true;
}

bool RecordingWindowListener::onSetFocus()
{
    events.push_back("setFocus");
    return true;
}

bool RecordingWindowListener::onZoomIn()
{
    events.push_back("zoomIn");
    return true;
}

bool RecordingWindowListener::onZoomOut()
{
    events.push_back("zoomOut");
    return true;
}

bool RecordingWindowListener::onVScroll(int position)
{
    events.push_back("vscroll(" + std::to_string(position) + ")");
    return true;
}

bool RecordingWindowListener::onHScroll(int position)
{
    events.push_back("hscroll(" + std::to_string(position) + ")");
    return true;
}

std::vector<std::string> RecordingWindowListener::input() const
{
    std::vector<std::string> result;
    for (const std::string& event : events)
        if (event.rfind("paint", 0) != 0 && event.rfind("killFocus", 0) != 0 && event != "setFocus")
            result.push_back(event);
    return result;
}

size_t RecordingWindowListener::count(const std::string& prefix) const
{
    size_t result = 0;
    for (const std::string& event : events)
        result += event.rfind(prefix, 0) == 0;
    return result;
}

namespace {

// Runs the program to its end; this process's GLib loop runs meanwhile unless `quiet`
// (nothing of this process draws then).
int Run(const std::vector<std::string>& argv, const std::string& outputPath, int timeoutMs, bool quiet = false)
{
    // The pointers borrow argv's strings, which outlive both the exec in the child and the wait in
    // the parent.
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // In the child, a non-empty output path receives both standard output and standard error;
        // O_CLOEXEC closes the original descriptor at exec, while the dup2 copies stay open.
        if (!outputPath.empty()) {
            const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (output >= 0) {
                dup2(output, 1);
                dup2(output, 2);
            }
        }
        execvp(arguments[0], arguments.data());
        // Reached only when exec failed; 127 is the shell's status for a command not found, and
        // _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    // WNOHANG makes each check a poll that returns at once while the child still runs.
    const auto exited = [&] { return (ended = waitpid(pid, &status, WNOHANG)) == pid; };
    // In quiet mode the wait does not turn the loop, so nothing of this process draws; otherwise
    // the loop turns, and events that the child causes, such as xdotool's clicks, are handled
    // meanwhile.
    const bool done = quiet ? km_test::WaitUntil(exited, timeoutMs) : RunLoopUntil(exited, timeoutMs);
    if (!done) {
        // On timeout the child is killed and then reaped with a blocking wait, so no zombie is
        // left; a child ended by a signal also gives -1.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Geometry(const Toolkit::Rect& area)
{
    // ImageMagick geometry: a Rect of left 10, top 20, right 110, bottom 70 gives "100x50+10+20".
    return std::to_string(area.right - area.left) + "x" + std::to_string(area.bottom - area.top) + "+" +
           std::to_string(area.left) + "+" + std::to_string(area.top);
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, int timeoutMs)
{
    return Run(argv, "", timeoutMs);
}

int Xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv);
}

void Settle(int milliseconds, std::source_location caller)
{
    // Sends every queued request to the X server before the timed run.
    gdk_flush();
    RunLoopFor(milliseconds);
    // However slow the machine, what the time's events caused has run too.
    if (!SettleUntilIdle())
        ADD_FAILURE_AT(caller.file_name(), static_cast<int>(caller.line()))
            << "the X server and the GUI loop did not become idle within " << km_test::kProcessWaitMs << " ms";
}

bool SettleUntilIdle(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Needs two passes in a row in which nothing is pending after a round trip to the server,
    // because a sync can bring new events that a handled item caused; any work found resets the
    // count.
    for (int quiet = 0; quiet < 2;) {
        gdk_display_sync(gdk_display_get_default());
        if (!g_main_context_pending(nullptr)) {
            ++quiet;
            continue;
        }
        quiet = 0;
        // A source that is always ready (an idle that never ends) is a fault: the bound
        // holds within the loop too.
        while (g_main_context_pending(nullptr)) {
            g_main_context_iteration(nullptr, FALSE);
            if (std::chrono::steady_clock::now() > end)
                return false;
        }
    }
    return true;
}

GtkWidget* ShownQuestionBox()
{
    GtkWidget* found = nullptr;
    // The list is freed below, while the windows it names are not.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !found; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return found;
}

bool CaptureWindow(unsigned long xid, const std::string& path)
{
    // Every drawing request is on the server before import reads, and none follows
    // while it reads: a paint of a late event would race import's reading.
    gdk_display_sync(gdk_display_get_default());
    char window[32];
    std::snprintf(window, sizeof window, "0x%lx", xid);
    // Runs quietly, so this process's loop does not turn and draw while import reads the window.
    return Run({"import", "-window", window, path}, "", km_test::kProcessWaitMs, true) == 0;
}

long DifferingPixels(const std::string& actual, const std::string& expected, const Toolkit::Rect& area,
                     double fuzzPercent)
{
    const std::string geometry = "[" + Geometry(area) + "]";
    const std::string output = expected + ".compare.txt";
    // compare exits 0 when the images match and 1 when they differ, with the AE count on standard
    // error, which Run sends to the file; "file[WxH+X+Y]" crops both images to the area.
    const int status = Run({"compare", "-metric", "AE", "-fuzz", std::to_string(fuzzPercent) + "%",
                            actual + geometry, expected + geometry, "null:"},
                           output, km_test::kProcessWaitMs);
    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(output.c_str());
    // Any other status means compare failed, so its text is not parsed.
    if (status != 0 && status != 1)
        return -1;
    try {
        // The count printed by compare is parsed as a number and cut to a whole long; text that is
        // not a number gives -1.
        return static_cast<long>(std::stod(text.str()));
    } catch (...) {
        return -1;
    }
}

long PixelOf(const std::string& path, int x, int y)
{
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!image)
        return -1;
    long colour = -1;
    if (x >= 0 && y >= 0 && x < gdk_pixbuf_get_width(image) && y < gdk_pixbuf_get_height(image)) {
        // Byte offset of the pixel: y rows of rowstride bytes plus x pixels of n_channels bytes;
        // the first three bytes are red, green and blue, so (255, 128, 0) packs to 0xFF8000.
        const guchar* p =
            gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * gdk_pixbuf_get_n_channels(image);
        colour = p[0] << 16 | p[1] << 8 | p[2];
    }
    g_object_unref(image);
    return colour;
}

XWindowBox XWindowGeometry(unsigned long xid)
{
    XWindowBox box;
    FILE* pipe = popen(("xwininfo -id " + std::to_string(xid)).c_str(), "r");
    if (!pipe)
        return box;
    char line[256];
    // Every line is tried against all four patterns, and sscanf stores only on a line that
    // matches, so a field never printed keeps its -1.
    while (std::fgets(line, sizeof line, pipe)) {
        std::sscanf(line, " Absolute upper-left X: %d", &box.x);
        std::sscanf(line, " Absolute upper-left Y: %d", &box.y);
        std::sscanf(line, " Width: %d", &box.width);
        std::sscanf(line, " Height: %d", &box.height);
    }
    pclose(pipe);
    return box;
}

TempFolder::TempFolder()
{
    char pattern[] = "/tmp/km-window-XXXXXX";
    // mkdtemp replaces the XXXXXX in the buffer with a unique name and creates that folder.
    m_path = mkdtemp(pattern);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace toolkit_test
