// embedhost: stands for the browser's plug-in area. A GTK 2 window holds one GtkSocket
// that a plug-in in another process embeds over XEmbed (`standin --embed XID`).
//
//   embedhost [--width W] [--height H]
//
// It prints, one line each and flushed:
//   EMBEDHOST SOCKET <xid>              the socket's X window, once it is shown
//   EMBEDHOST PLUG ADDED <xid> <w> <h>  a plug was embedded (its window and size)
//   EMBEDHOST PLUG REMOVED              the plug went away (the socket stays for another)
//   EMBEDHOST SIZE <w> <h>              the socket's allocation changed
//   EMBEDHOST SNAPSHOT <file>           a snapshot was written
// and reads commands on standard input, one a line:
//   size W H        resizes the socket (the plug area)
//   snapshot FILE   writes what the window shows on the screen as a PNG file
//   quit            ends (so does the end of the input)
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Host {
    GtkWidget* window = nullptr;
    GtkWidget* socket = nullptr;
    int allocatedWidth = -1;
    int allocatedHeight = -1;
    guint inputWatch = 0;  // 0 once the input has ended
};

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Say(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::fputs("EMBEDHOST ", stdout);
    std::vprintf(format, arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(arguments);
}

void OnPlugAdded(GtkSocket* socket, gpointer)
{
    GdkWindow* plug = gtk_socket_get_plug_window(socket);
    int width = 0, height = 0;
    if (plug)
        gdk_drawable_get_size(GDK_DRAWABLE(plug), &width, &height);
    Say("PLUG ADDED 0x%lx %d %d", plug ? static_cast<unsigned long>(GDK_WINDOW_XID(plug)) : 0ul, width, height);
}

gboolean OnPlugRemoved(GtkSocket*, gpointer)
{
    Say("PLUG REMOVED");
    return TRUE;  // keep the socket for the next plug
}

void OnSizeAllocate(GtkWidget*, GtkAllocation* allocation, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    if (allocation->width == host->allocatedWidth && allocation->height == host->allocatedHeight)
        return;
    host->allocatedWidth = allocation->width;
    host->allocatedHeight = allocation->height;
    Say("SIZE %d %d", allocation->width, allocation->height);
}

bool ParseSize(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < 1 || parsed > 10000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

void Snapshot(Host* host, const std::string& path)
{
    GdkWindow* window = gtk_widget_get_window(host->window);
    int width = 0, height = 0, x = 0, y = 0;
    gdk_drawable_get_size(GDK_DRAWABLE(window), &width, &height);
    gdk_window_get_origin(window, &x, &y);
    // Read from the screen, as a screenshot does: the plug's pixels are what the user sees.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_drawable(nullptr, GDK_DRAWABLE(gdk_get_default_root_window()), nullptr,
                                                     x, y, 0, 0, width, height);
    GError* error = nullptr;
    if (!pixbuf || !gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr)) {
        std::fprintf(stderr, "embedhost: snapshot failed: %s\n", error ? error->message : "no pixels");
        if (error)
            g_error_free(error);
    } else {
        Say("SNAPSHOT %s", path.c_str());
    }
    if (pixbuf)
        g_object_unref(pixbuf);
}

void RunCommand(Host* host, char* line)
{
    line[std::strcspn(line, "\r\n")] = '\0';
    char* command = std::strtok(line, " ");
    if (!command)
        return;
    if (std::strcmp(command, "quit") == 0) {
        gtk_main_quit();
    } else if (std::strcmp(command, "size") == 0) {
        const char* w = std::strtok(nullptr, " ");
        const char* h = std::strtok(nullptr, " ");
        int width = 0, height = 0;
        if (!w || !h || !ParseSize(w, width) || !ParseSize(h, height)) {
            std::fprintf(stderr, "embedhost: usage: size W H\n");
            return;
        }
        gtk_widget_set_size_request(host->socket, width, height);
        gtk_window_resize(GTK_WINDOW(host->window), width, height);
    } else if (std::strcmp(command, "snapshot") == 0) {
        const char* path = std::strtok(nullptr, "");
        if (!path) {
            std::fprintf(stderr, "embedhost: usage: snapshot FILE\n");
            return;
        }
        Snapshot(host, path);
    } else {
        std::fprintf(stderr, "embedhost: unknown command '%s'\n", command);
    }
}

gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer data)
{
    gchar* line = nullptr;
    const GIOStatus status = g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line) {
        RunCommand(static_cast<Host*>(data), line);
        g_free(line);
        return TRUE;
    }
    g_free(line);
    if (status == G_IO_STATUS_AGAIN)
        return TRUE;
    gtk_main_quit();  // end of input or an error
    static_cast<Host*>(data)->inputWatch = 0;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    int width = 800, height = 600;
    for (int i = 1; i < argc; i += 2) {
        const bool isWidth = std::strcmp(argv[i], "--width") == 0;
        const bool isHeight = std::strcmp(argv[i], "--height") == 0;
        if (i + 1 >= argc || (!isWidth && !isHeight) || !ParseSize(argv[i + 1], isWidth ? width : height)) {
            std::fprintf(stderr, "usage: embedhost [--width W] [--height H]\n");
            return 2;
        }
    }

    Host host;
    host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(host.window), "embedhost");
    g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    host.socket = gtk_socket_new();
    gtk_widget_set_size_request(host.socket, width, height);
    // Grey, so whatever the plug paints stands out from the host.
    GdkColor grey = {0, 0x8000, 0x8000, 0x8000};
    gtk_widget_modify_bg(host.socket, GTK_STATE_NORMAL, &grey);
    gtk_container_add(GTK_CONTAINER(host.window), host.socket);
    g_signal_connect(host.socket, "plug-added", G_CALLBACK(OnPlugAdded), nullptr);
    g_signal_connect(host.socket, "plug-removed", G_CALLBACK(OnPlugRemoved), nullptr);
    g_signal_connect(host.socket, "size-allocate", G_CALLBACK(OnSizeAllocate), &host);
    gtk_widget_show_all(host.window);
    gdk_flush();
    Say("SOCKET 0x%lx", static_cast<unsigned long>(gtk_socket_get_id(GTK_SOCKET(host.socket))));

    GIOChannel* input = g_io_channel_unix_new(0);
    host.inputWatch = g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &host);
    gtk_main();
    if (host.inputWatch)
        g_source_remove(host.inputWatch);
    g_io_channel_unref(input);
    return 0;
}
