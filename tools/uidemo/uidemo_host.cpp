/*
 * Implements the test host. It builds a top-level window around a grey GtkFixed, prints protocol
 * lines on stdout, and dispatches commands read from standard input. The constructor realizes both
 * widgets and registers the built-in shot and quit commands. A scene then reports its elements;
 * show() puts the window on screen and replays elements reported too early, ready() runs the
 * queued starts, and run() drives the main loop until quit or end of input. The quit command
 * reaches the loop through m_loop, which is set only while run() is running.
 */
#include "uidemo_host.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "toolkit/gui_thread.h"

namespace uidemo {

namespace {

// The screen rectangle of every visible top-level window (the host's and popups).
GdkRectangle AreaOfVisibleWindows()
{
    // Each visible top-level's on-screen rectangle is added to the region; its clip box covers all
    // of them, so any gaps between the windows appear in the shot as well.
    GdkRegion* region = gdk_region_new();
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        // An unrealized widget has no GdkWindow to measure, so it is skipped.
        if (!gtk_widget_get_visible(widget) || !widget->window)
            continue;
        GdkRectangle area;
        gdk_window_get_origin(widget->window, &area.x, &area.y);
        gdk_drawable_get_size(widget->window, &area.width, &area.height);
        gdk_region_union_with_rect(region, &area);
    }
    g_list_free(toplevels);
    GdkRectangle box;
    gdk_region_get_clipbox(region, &box);
    gdk_region_destroy(region);
    // Only what lies on the screen can be read.
    GdkRectangle screen = {0, 0, gdk_screen_width(), gdk_screen_height()}, visible = {0, 0, 0, 0};
    // For example, a box at x -20 with width 100 becomes x 0 with width 80. With no overlap,
    // visible stays all zeros and shot() then reports "no pixels".
    gdk_rectangle_intersect(&box, &screen, &visible);
    return visible;
}

}  // namespace

UiDemoHost::UiDemoHost(int width, int height, std::map<std::string, std::string> options)
    : m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL)), m_container(gtk_fixed_new()), m_options(std::move(options))
{
    KM_ASSERT_GUI_THREAD();
    gtk_window_set_title(GTK_WINDOW(m_window), "uidemo");
    // Giving the GtkFixed its own GdkWindow lets its grey background be painted and gives origin()
    // a window to measure.
    gtk_widget_set_has_window(m_container, TRUE);
    gtk_widget_set_size_request(m_container, width, height);
    GdkColor grey = {0, 0xD0D0, 0xD0D0, 0xD0D0};
    gtk_widget_modify_bg(m_container, GTK_STATE_NORMAL, &grey);
    gtk_container_add(GTK_CONTAINER(m_window), m_container);
    // Realizing both widgets now creates their windows before anything is shown, so
    // m_container->window already exists for origin() and for scenes that parent windows under it.
    gtk_widget_realize(m_window);
    gtk_widget_realize(m_container);
    addCommand("shot", [this](const std::vector<std::string>& arguments) {
        if (arguments.size() != 1)
            std::fprintf(stderr, "uidemo: usage: shot FILE\n");
        else
            shot(arguments[0]);
    });
    addCommand("quit", [this](const std::vector<std::string>&) {
        // Outside run(), m_loop is null and quit does nothing.
        if (m_loop)
            g_main_loop_quit(m_loop);
    });
}

UiDemoHost::~UiDemoHost()
{
    // Kept objects are released newest first, and before the window is destroyed, so scene objects
    // go while their GTK parent still exists.
    while (!m_kept.empty())
        m_kept.pop_back();
    gtk_widget_destroy(m_window);
}

std::string UiDemoHost::option(const std::string& name, const std::string& fallback) const
{
    const auto found = m_options.find(name);
    return found == m_options.end() ? fallback : found->second;
}

void UiDemoHost::origin(int& x, int& y) const
{
    x = y = 0;
    gdk_window_get_origin(m_container->window, &x, &y);
}

void UiDemoHost::say(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::fputs("UIDEMO ", stdout);
    std::vprintf(format, arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(arguments);
}

void UiDemoHost::reportElement(unsigned id, int x, int y, int width, int height)
{
    // Before show() the window's screen position is not final, so the element is queued and show()
    // replays it.
    if (!m_shown) {
        m_pendingElements.push_back({id, x, y, width, height});
        return;
    }
    int originX = 0, originY = 0;
    origin(originX, originY);
    // For example, a container origin of (100, 50) and an element at (10, 20) prints 110 70.
    say("ELEMENT %u %d %d %d %d", id, originX + x, originY + y, width, height);
}

void UiDemoHost::reportEvent(unsigned id, unsigned code, unsigned long a, unsigned long b)
{
    say("EVENT %u %u %lu %lu", id, code, a, b);
}

void UiDemoHost::reportWindow(unsigned id, GdkWindow* window)
{
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_origin(window, &x, &y);
    gdk_drawable_get_size(window, &width, &height);
    say("WINDOW %u %lu %d %d %d %d", id, static_cast<unsigned long>(GDK_WINDOW_XID(window)), x, y, width, height);
}

V2ORWidgetTimeouts UiDemoHost::widgetTimeouts() const
{
    V2ORWidgetTimeouts timeouts;
    const auto take = [this](const char* name, int32_t& value) {
        // atoi yields 0 for a switch given without a value or for a non-numeric one, and that 0
        // replaces the default.
        if (hasOption(name))
            value = std::atoi(option(name, "").c_str());
    };
    take("popup-timeout", timeouts.popupTimeoutMs);
    take("dwell-steps", timeouts.nubbinDwellSteps);
    take("delay-steps", timeouts.subPanelDelaySteps);
    return timeouts;
}

bool UiDemoHost::waitUntil(const std::function<bool()>& done)
{
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
        // This iteration does not block; when nothing was dispatched, a 2 ms sleep keeps the loop
        // from spinning while done() is polled.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return done();
}

void UiDemoHost::addCommand(const std::string& name, Command command)
{
    // Adding an existing name replaces the earlier command.
    m_commands[name] = std::move(command);
}

void UiDemoHost::ready()
{
    say("READY");
    for (const auto& start : m_onReady)
        start();
}

void UiDemoHost::show()
{
    gtk_widget_show_all(m_window);
    // This wait has no deadline.
    while (!gdk_window_is_viewable(m_window->window))
        gtk_main_iteration();
    settle();
    int x = 0, y = 0, width = 0, height = 0;
    origin(x, y);
    gdk_drawable_get_size(m_container->window, &width, &height);
    say("WINDOW %d %d %d %d", x, y, width, height);
    m_shown = true;
    for (const Element& element : m_pendingElements)
        reportElement(element.id, element.x, element.y, element.width, element.height);
    m_pendingElements.clear();
}

void UiDemoHost::settle()
{
    // The sync makes the X server answer every request sent so far; each round then drains the
    // resulting events. The 100 ms pause between the two rounds lets events that arrive late be
    // handled too.
    for (int round = 0; round < 2; ++round) {
        gdk_display_sync(gdk_display_get_default());
        while (gtk_events_pending())
            gtk_main_iteration();
        if (round == 0)
            g_usleep(100 * 1000);
    }
}

bool UiDemoHost::shot(const std::string& path)
{
    settle();
    const GdkRectangle area = AreaOfVisibleWindows();
    // Reading from the root window captures exactly what the screen shows, popups included.
    GdkPixbuf* pixels =
        area.width > 0 && area.height > 0
            ? gdk_pixbuf_get_from_drawable(nullptr, GDK_DRAWABLE(gdk_get_default_root_window()), nullptr, area.x,
                                           area.y, 0, 0, area.width, area.height)
            : nullptr;
    GError* error = nullptr;
    const bool saved = pixels && gdk_pixbuf_save(pixels, path.c_str(), "png", &error, nullptr);
    if (saved)
        say("SHOT %s", path.c_str());
    else
        std::fprintf(stderr, "uidemo: shot failed: %s\n", error ? error->message : "no pixels");
    if (error)
        g_error_free(error);
    if (pixels)
        g_object_unref(pixels);
    return saved;
}

void UiDemoHost::runCommand(const std::string& line)
{
    std::istringstream words(line);
    std::string name;
    // An empty or whitespace-only line is ignored.
    if (!(words >> name))
        return;
    std::vector<std::string> arguments;
    for (std::string word; words >> word;)
        arguments.push_back(word);
    const auto found = m_commands.find(name);
    if (found == m_commands.end())
        std::fprintf(stderr, "uidemo: unknown command '%s'\n", name.c_str());
    else
        found->second(arguments);
}

gboolean UiDemoHost::onInput(GIOChannel* channel, GIOCondition, gpointer data)
{
    auto* host = static_cast<UiDemoHost*>(data);
    gchar* line = nullptr;
    const GIOStatus status = g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line) {
        host->runCommand(line);
        g_free(line);
        return TRUE;
    }
    g_free(line);
    // With G_IO_STATUS_AGAIN there is no full line yet, so the watch stays.
    if (status == G_IO_STATUS_AGAIN)
        return TRUE;
    g_main_loop_quit(host->m_loop);  // end of input or an error
    // Returning FALSE removes the source, so the id is cleared and run() does not remove it a
    // second time.
    host->m_inputWatch = 0;
    return FALSE;
}

void UiDemoHost::run()
{
    m_loop = g_main_loop_new(nullptr, FALSE);
    // File descriptor 0 is standard input.
    GIOChannel* input = g_io_channel_unix_new(0);
    m_inputWatch = g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, this);
    g_main_loop_run(m_loop);
    // The watch still exists here only when the quit command, not the end of input, stopped the
    // loop.
    if (m_inputWatch)
        g_source_remove(m_inputWatch);
    m_inputWatch = 0;
    g_io_channel_unref(input);
    g_main_loop_unref(m_loop);
    m_loop = nullptr;
}

}  // namespace uidemo
