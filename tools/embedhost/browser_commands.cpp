/*
 * Runs a small GTK browser window that embeds a plug-in in a GtkSocket and drives it with text
 * commands. Commands arrive line by line on standard input or all at once from a script file and
 * queue in Host::commands. Pump runs them in order until a wait or await sets Host::waiting; a
 * timer callback then clears the flag and pumps again. Events and results are reported as Say
 * lines, and errors go to standard error. RunBrowser builds the window, starts the plug-in in the
 * socket and runs the main loop; Finish then destroys the instance, shuts the module down and
 * turns leftover allocations, objects and preference references into the exit code.
 */
#include "browser_commands.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>

#include "browser_input.h"
#include "browser_log.h"
#include "browser_menu.h"
#include "browser_prefs.h"
#include "browser_script.h"
#include "plugin_host.h"

namespace tb {

namespace {

// State shared by every callback of one run; RunBrowser keeps it on its stack and passes its
// address as callback data, so it must outlive the main loop.
struct Host {
    GtkWidget* window = nullptr;
    GtkWidget* socket = nullptr;
    GtkWidget* status = nullptr;
    // Starts at -1 so the first real allocation always differs and is reported.
    int allocatedWidth = -1;
    int allocatedHeight = -1;
    guint inputWatch = 0;  // 0 once the input has ended
    // The plug-in, when one is given.
    Page page;
    PluginHost plugin;
    // The window record handed to the plug-in; commands change it and SendWindow passes it again.
    Window record{};
    // Commands in order; a wait or await holds the rest back.
    std::deque<std::string> commands;
    // Set by ReadScript: the run then ends when the queue empties, not when input ends.
    bool scriptMode = false;
    bool waiting = false;
    bool failed = false;
    std::string awaitText;
    gint64 awaitDeadline = 0;
    // Where the page went ("" while it stays) and whether the instance stays then.
    std::string leftFor;
    bool stay = false;
};

void OnPlugAdded(GtkSocket* socket, gpointer)
{
    GdkWindow* plug = gtk_socket_get_plug_window(socket);
    // A plug of this process (the in-process plug-in's) is known by its widget.
    if (!plug && socket->plug_widget)
        plug = gtk_widget_get_window(socket->plug_widget);
    int width = 0, height = 0;
    if (plug)
        gdk_drawable_get_size(GDK_DRAWABLE(plug), &width, &height);
    // With no plug window, the id and the size print as 0.
    Say("PLUG ADDED 0x%lx %d %d", plug ? static_cast<unsigned long>(GDK_WINDOW_XID(plug)) : 0ul, width, height);
}

gboolean OnPlugRemoved(GtkSocket*, gpointer)
{
    Say("PLUG REMOVED");
    // TRUE stops GTK's default action, which would destroy the socket.
    return TRUE;  // keep the socket for the next plug
}

void OnSizeAllocate(GtkWidget*, GtkAllocation* allocation, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    // GTK may emit size-allocate repeatedly; SIZE is said only when the size actually changes.
    if (allocation->width == host->allocatedWidth && allocation->height == host->allocatedHeight)
        return;
    host->allocatedWidth = allocation->width;
    host->allocatedHeight = allocation->height;
    Say("SIZE %d %d", allocation->width, allocation->height);
}

void SetStatus(Host* host, const std::string& text)
{
    // Status is null when the window was built without a status line, or after close.
    if (host->status)
        gtk_label_set_text(GTK_LABEL(host->status), text.c_str());
}

// The browser's window, or with `wholeScreen` the whole screen (a plug-in in full screen
// covers more than the browser's window).
void Snapshot(Host* host, const std::string& path, bool wholeScreen)
{
    // Only the origin and size come from the chosen window; the pixels always come from the root
    // window. A 640 x 480 window at (100, 50) reads the root rectangle of that size starting at
    // (100, 50).
    GdkWindow* window = wholeScreen ? gdk_get_default_root_window() : gtk_widget_get_window(host->window);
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

// ---- Awaiting a line ----

std::string LogFileText()
{
    // Gives empty text when HOME is unset or the log file cannot be opened, so an await then sees
    // only Say output.
    const char* home = std::getenv("HOME");
    if (!home)
        return std::string();
    // The whole file is read again on every poll.
    std::ifstream file(std::string(home) + "/.zelvaro/kmctrl.log");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void Pump(Host* host);

gboolean ResumeAfterWait(gpointer data)
{
    auto* host = static_cast<Host*>(data);
    // The hold is cleared before pumping; otherwise Pump would stop at once.
    host->waiting = false;
    Pump(host);
    return FALSE;
}

gboolean PollAwait(gpointer data)
{
    auto* host = static_cast<Host*>(data);
    // The text may appear either in this process's own Say output or in the log file read by
    // LogFileText.
    const bool found = SaidSoFar().find(host->awaitText) != std::string::npos ||
                       LogFileText().find(host->awaitText) != std::string::npos;
    // Returning TRUE keeps the 20 ms timer running until the text appears or the deadline passes.
    if (!found && g_get_monotonic_time() < host->awaitDeadline)
        return TRUE;
    if (!found) {
        Say("AWAIT TIMEOUT %s", host->awaitText.c_str());
        // A timeout does not stop the run: later commands still run, but Finish then exits with 1.
        host->failed = true;
    }
    host->waiting = false;
    Pump(host);
    return FALSE;
}

// ---- Commands ----

// Sends the window record to the plug-in again after a change.
void SendWindow(Host* host)
{
    // Without an instance the record is only stored; StartPlugin sends it once an instance exists.
    if (host->plugin.hasInstance())
        host->plugin.setWindow(&host->record);
}

void Resize(Host* host, int width, int height)
{
    gtk_widget_set_size_request(host->socket, width, height);
    gtk_window_resize(GTK_WINDOW(host->window), width, height);
    host->record.width = static_cast<uint32_t>(width);
    host->record.height = static_cast<uint32_t>(height);
    // The clip is top, left, bottom, right: "size 640 480" gives {0, 0, 480, 640}.
    host->record.clip = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
    SendWindow(host);
}

// The window record with sizes as a browser may hand them (any 32-bit value), the socket
// left as it is.
void SendOddSize(Host* host, uint32_t width, uint32_t height)
{
    // Only the plug-in sees the odd size; the record is restored so later sends carry the real
    // size again.
    const Window kept = host->record;
    host->record.width = width;
    host->record.height = height;
    SendWindow(host);
    host->record = kept;
}

bool ParseClip(std::istringstream& words, ClipRect& clip)
{
    long values[4];
    for (long& value : values) {
        // Each value must fit in 16 bits; a negative or larger one fails the whole clip and leaves
        // clip unchanged.
        if (!(words >> value) || value < 0 || value > 65535)
            return false;
    }
    clip = {static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]), static_cast<uint16_t>(values[2]),
            static_cast<uint16_t>(values[3])};
    return true;
}

// The browser closes its window (the user closes it, or the tab) before it destroys the
// instance, as a browser may, or as an out-of-process plug-in's NPP_Destroy comes late:
// the window and its socket go, the instance stays until `destroy` or the end.
void CloseWindow(Host* host)
{
    // A second close only reports the fact; the run goes on.
    if (!host->window) {
        std::fprintf(stderr, "embedhost: the window is closed already\n");
        return;
    }
    GtkWidget* window = host->window;
    // Without this, destroying the window would fire its "destroy" handler and end the main loop.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
    // The pointers are cleared before the destroy, so commands that need the window refuse from
    // now on and SetStatus does nothing.
    host->window = host->socket = host->status = nullptr;
    gtk_widget_destroy(window);
    // Flushes so the X server has the window gone before WINDOW CLOSED is reported.
    gdk_flush();
    Say("WINDOW CLOSED");
}

void Destroy(Host* host)
{
    // Destroy may come twice, or after LeavePage has already destroyed the instance; it then only
    // reports.
    if (!host->plugin.hasInstance()) {
        std::fprintf(stderr, "embedhost: no instance to destroy\n");
        return;
    }
    host->plugin.destroy();
    SetStatus(host, "The plug-in was destroyed");
}

// get NAME, set [-i] NAME VALUE, call NAME: the page's script on the plug-in's object.
void RunScript(Host* host, const std::string& command, std::istringstream& arguments)
{
    Object* object = host->plugin.scriptObject();
    if (!object) {
        std::fprintf(stderr, "embedhost: the plug-in has no scriptable object\n");
        return;
    }
    std::string name;
    if (!(arguments >> name)) {
        std::fprintf(stderr, "embedhost: usage: get NAME | set [-i] NAME VALUE | call NAME\n");
        return;
    }
    if (command == "get") {
        // The page shows what it read in the status line, as a page's script would.
        SetStatus(host, name + " " + ScriptGet(object, name));
    } else if (command == "call") {
        ScriptCall(object, name);
    } else if (name == "-i") {
        long number = 0;
        // The number must fit in an int32, so "set -i volume 3000000000" is refused.
        if (!(arguments >> name >> number) || number < INT32_MIN || number > INT32_MAX) {
            std::fprintf(stderr, "embedhost: usage: set -i NAME NUMBER\n");
            return;
        }
        Variant value{};
        value.type = kInt32;
        value.integer = static_cast<int32_t>(number);
        ScriptSet(object, name, value);
    } else {
        std::string text;
        // The text keeps its inner spaces but loses the leading ones: "set title  Hello world"
        // sets "Hello world".
        std::getline(arguments >> std::ws, text);
        Variant value{};
        value.type = kString;
        // The Variant points into text's buffer, and ScriptSet is called while text is still
        // alive.
        value.text = {text.data(), static_cast<uint32_t>(text.size())};
        ScriptSet(object, name, value);
    }
}

// Runs one command; false when it ended the run.
bool RunCommand(Host* host, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    // A blank line is not an error.
    if (!(words >> command))
        return true;
    std::string rest;
    // rest keeps the arguments as written, for commands such as snapshot and type that take the
    // whole remainder.
    std::getline(words >> std::ws, rest);
    std::istringstream arguments(rest);
    if (command == "quit")
        return false;
    static const char* const needTheWindow[] = {"size", "snapshot", "click", "move"};
    const bool needsTheWindow =
        std::find(std::begin(needTheWindow), std::end(needTheWindow), command) != std::end(needTheWindow);
    // These commands use the socket or the window, so they refuse once close has run; all other
    // commands still work.
    if (needsTheWindow && !host->window) {
        std::fprintf(stderr, "embedhost: %s: the window is closed\n", command.c_str());
        return true;
    }
    if (command == "size") {
        std::string w, h;
        int width = 0, height = 0;
        // ParseSize accepts only 1 to 10000.
        if (!(arguments >> w >> h) || !ParseSize(w.c_str(), width) || !ParseSize(h.c_str(), height))
            std::fprintf(stderr, "embedhost: usage: size W H\n");
        else
            Resize(host, width, height);
    } else if (command == "window") {
        unsigned long long width = 0, height = 0;
        // Unlike size, window takes any 32-bit value, zero included.
        if (!(arguments >> width >> height) || width > UINT32_MAX || height > UINT32_MAX)
            std::fprintf(stderr, "embedhost: usage: window W H (each 0 to 4294967295)\n");
        else
            SendOddSize(host, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    } else if (command == "getvalue" || command == "setvalue") {
        long long variable = 0;
        if (!(arguments >> variable) || variable < INT32_MIN || variable > INT32_MAX)
            std::fprintf(stderr, "embedhost: usage: %s VARIABLE (a 32-bit number)\n", command.c_str());
        else
            host->plugin.passValue(command == "setvalue", static_cast<int32_t>(variable));
    } else if (command == "clip") {
        ClipRect clip{};
        if (!ParseClip(arguments, clip)) {
            std::fprintf(stderr, "embedhost: usage: clip TOP LEFT BOTTOM RIGHT\n");
        } else {
            // Only the clip changes: the record goes without its window.
            void* window = host->record.window;
            // The window pointer is nulled during the send, so the plug-in gets the new clip with
            // no window; it is restored right after.
            host->record.window = nullptr;
            host->record.clip = clip;
            SendWindow(host);
            host->record.window = window;
        }
    } else if (command == "snapshot" || command == "screenshot") {
        if (rest.empty())
            std::fprintf(stderr, "embedhost: usage: %s FILE\n", command.c_str());
        else
            Snapshot(host, rest, command == "screenshot");
    } else if (command == "wait") {
        int ms = 0;
        // ParseSize rejects 0, so "0" is allowed separately and leaves ms at 0; the timer still
        // defers the remaining commands to the main loop.
        if (!ParseSize(rest.c_str(), ms) && rest != "0") {
            std::fprintf(stderr, "embedhost: usage: wait MS\n");
        } else {
            host->waiting = true;
            g_timeout_add(static_cast<guint>(ms), ResumeAfterWait, host);
        }
    } else if (command == "await") {
        // The last space splits the text from the seconds: "await PLUG ADDED 3" waits up to 3 s
        // for "PLUG ADDED".
        const size_t blank = rest.rfind(' ');
        int seconds = 0;
        if (blank == std::string::npos || !ParseSize(rest.c_str() + blank + 1, seconds)) {
            std::fprintf(stderr, "embedhost: usage: await TEXT SECONDS\n");
        } else {
            host->awaitText = rest.substr(0, blank);
            // The deadline is in microseconds on the monotonic clock, with seconds limited to 1 to
            // 10000 by ParseSize.
            host->awaitDeadline = g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC;
            host->waiting = true;
            g_timeout_add(20, PollAwait, host);
        }
    } else if (command == "click" || command == "move") {
        long x = -1, y = -1;
        // Coordinates may be negative, to point outside the socket, within plus or minus 10000.
        if (!(arguments >> x >> y) || x < -10000 || y < -10000 || x > 10000 || y > 10000)
            std::fprintf(stderr, "embedhost: usage: %s X Y\n", command.c_str());
        else if (command == "move" && MoveTo(host->socket, static_cast<int>(x), static_cast<int>(y)))
            Say("MOVED %ld %ld", x, y);
        else if (command == "click" && ClickAt(host->socket, static_cast<int>(x), static_cast<int>(y)))
            Say("CLICK %ld %ld", x, y);
    } else if (command == "type") {
        if (rest.empty())
            std::fprintf(stderr, "embedhost: usage: type TEXT\n");
        else if (TypeText(rest))
            Say("TYPED %zu", rest.size());
    } else if (command == "menu") {
        if (rest.empty())
            OpenMenu();
        else if (rest == "close")
            CloseMenu();
        else
            std::fprintf(stderr, "embedhost: usage: menu [close]\n");
    } else if (command == "status") {
        // An empty status is reported when there is no status label.
        Say("STATUS %s", host->status ? gtk_label_get_text(GTK_LABEL(host->status)) : "");
    } else if (command == "destroy") {
        Destroy(host);
    } else if (command == "close") {
        CloseWindow(host);
    } else if (command == "get" || command == "set" || command == "call") {
        RunScript(host, command, arguments);
    } else {
        std::fprintf(stderr, "embedhost: unknown command '%s'\n", command.c_str());
    }
    return true;
}

void Pump(Host* host)
{
    while (!host->waiting && !host->commands.empty()) {
        // Each line is copied and removed before it runs, so a command that starts a wait leaves
        // only the later lines queued.
        const std::string line = host->commands.front();
        host->commands.pop_front();
        if (!RunCommand(host, line)) {
            // quit drops every later command.
            host->commands.clear();
            gtk_main_quit();
            return;
        }
    }
    // In script mode, an empty queue with no hold means the script is done; from standard input
    // the loop keeps waiting for more lines.
    if (!host->waiting && host->scriptMode)
        gtk_main_quit();  // the script has ended
}

gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    gchar* line = nullptr;
    const GIOStatus status = g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line) {
        std::string text = line;
        g_free(line);
        // Strips the line ending; for a line of only "\r\n", find_last_not_of gives npos, and npos
        // + 1 wraps to 0, which erases everything.
        text.erase(text.find_last_not_of("\r\n") + 1);
        host->commands.push_back(text);
        Pump(host);
        return TRUE;
    }
    g_free(line);
    // AGAIN means no full line yet, so the watch stays.
    if (status == G_IO_STATUS_AGAIN)
        return TRUE;
    // Returning FALSE removes the watch, and the zero keeps RunBrowser from removing it a second
    // time.
    host->inputWatch = 0;
    // End of input or an error: it ends the run unless a script drives it.
    if (!host->scriptMode) {
        host->commands.push_back("quit");
        Pump(host);
    }
    return FALSE;
}

bool ReadScript(Host* host, const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return false;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and lines starting with '#' are skipped.
        if (!line.empty() && line[0] != '#')
            host->commands.push_back(line);
    }
    host->scriptMode = true;
    return true;
}

void BuildWindow(Host* host, const BrowserOptions& options, int width, int height, bool withStatus)
{
    host->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(host->window), "embedhost");
    // The place as the user's (the position hint USPosition): a window manager keeps it
    // there rather than placing the window itself.
    if (options.x >= 0 && options.y >= 0) {
        // Builds "+X+Y" geometry: x 10 and y 20 give "+10+20".
        const std::string place = "+" + std::to_string(options.x) + "+" + std::to_string(options.y);
        gtk_window_parse_geometry(GTK_WINDOW(host->window), place.c_str());
    }
    // Closing the window by hand ends the main loop; CloseWindow disconnects this handler first.
    g_signal_connect(host->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    host->socket = gtk_socket_new();
    gtk_widget_set_size_request(host->socket, width, height);
    // Grey, so whatever the plug paints stands out from the host.
    GdkColor grey = {0, 0x8000, 0x8000, 0x8000};
    gtk_widget_modify_bg(host->socket, GTK_STATE_NORMAL, &grey);
    if (withStatus) {
        GtkWidget* column = gtk_vbox_new(FALSE, 0);
        host->status = gtk_label_new("");
        gtk_misc_set_alignment(GTK_MISC(host->status), 0, 0.5);
        gtk_box_pack_start(GTK_BOX(column), host->socket, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(column), host->status, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(host->window), column);
    } else {
        gtk_container_add(GTK_CONTAINER(host->window), host->socket);
    }
    g_signal_connect(host->socket, "plug-added", G_CALLBACK(OnPlugAdded), nullptr);
    g_signal_connect(host->socket, "plug-removed", G_CALLBACK(OnPlugRemoved), nullptr);
    g_signal_connect(host->socket, "size-allocate", G_CALLBACK(OnSizeAllocate), host);
    gtk_widget_show_all(host->window);
    gdk_flush();
    // The socket id is said once the window is shown, so a plug in another process can embed into
    // it.
    Say("SOCKET 0x%lx", static_cast<unsigned long>(gtk_socket_get_id(GTK_SOCKET(host->socket))));
}

// The page navigated away: as a browser leaves a page, the instance goes (from the main
// loop, after the plug-in's call has returned), unless --stay keeps it.
gboolean LeavePage(gpointer data)
{
    auto* host = static_cast<Host*>(data);
    // Queued with g_idle_add and returning FALSE, it runs once for each navigation.
    SetStatus(host, "Left for " + host->leftFor);
    if (!host->stay && host->plugin.hasInstance())
        host->plugin.destroy();
    return FALSE;
}

// Loads the page into the plug-in: initialisation, instance, window.
void StartPlugin(Host* host)
{
    Browser& browser = Browser::instance();
    // The handler only records the address and defers, so the instance is never destroyed inside
    // the plug-in's own call.
    browser.setNavigationHandler([host](const std::string& address) {
        host->leftFor = address;
        g_idle_add(LeavePage, host);
    });
    // On failure the window stays empty and the status line gives the reason; no window record is
    // sent.
    if (host->plugin.initialize(browser.table()) != kNoError) {
        SetStatus(host, "The plug-in refused this browser");
        return;
    }
    if (host->plugin.create(host->page) != kNoError) {
        SetStatus(host, "The plug-in has no instance for " + host->page.mime);
        return;
    }
    host->plugin.needsXEmbed();
    const auto xid = static_cast<uintptr_t>(gtk_socket_get_id(GTK_SOCKET(host->socket)));
    host->record.window = reinterpret_cast<void*>(xid);
    host->record.width = static_cast<uint32_t>(host->page.width);
    host->record.height = static_cast<uint32_t>(host->page.height);
    // The clip follows the page size, with bottom and right last, as in Resize.
    host->record.clip = {0, 0, static_cast<uint16_t>(host->page.height), static_cast<uint16_t>(host->page.width)};
    host->record.type = 1;
    SendWindow(host);
    SetStatus(host, "Loaded " + host->page.mime);
}

// The end of the run: instance and module ended, leftovers told.
int Finish(Host* host)
{
    // Teardown runs instance first, then the script object, then the module: the reverse of
    // start-up.
    if (host->plugin.hasInstance())
        host->plugin.destroy();
    host->plugin.releaseScriptObject();
    if (host->plugin.initialized())
        host->plugin.shutdown();
    const Browser& browser = Browser::instance();
    Say("LEFT allocations %zu objects %zu preferences %d strings %d", browser.liveAllocations(), browser.liveObjects(),
        PreferenceReferencesHeld(), PreferenceStringsHeld());
    // Exits with 0 only when no await timed out and every browser and preference counter stands at
    // zero.
    const bool clean = !host->failed && browser.offThreadCalls() == 0 && browser.liveAllocations() == 0 &&
                       browser.liveObjects() == 0 && PreferenceReferencesHeld() == 0 && PreferenceStringsHeld() == 0 &&
                       PreferenceOverReleases() == 0;
    Say("EXIT %d", clean ? 0 : 1);
    return clean ? 0 : 1;
}

}  // namespace

bool ParseSize(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    // Allowed range is 1 to 10000; errno catches overflow of long, and end checks that the whole
    // text is a number.
    if (errno != 0 || end == text || *end != '\0' || parsed < 1 || parsed > 10000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParsePoint(const char* text, int& x, int& y)
{
    const char* comma = std::strchr(text, ',');
    if (!comma)
        return false;
    const auto coordinate = [](const std::string& part, int& value) {
        char* end = nullptr;
        errno = 0;
        const long parsed = std::strtol(part.c_str(), &end, 10);
        if (errno != 0 || end == part.c_str() || *end != '\0' || parsed < 0 || parsed > 10000)
            return false;
        value = static_cast<int>(parsed);
        return true;
    };
    // "120,45" gives x 120 and y 45; each side may be 0 to 10000, so unlike ParseSize zero is
    // allowed.
    return coordinate(std::string(text, comma), x) && coordinate(comma + 1, y);
}

int RunProbe(const std::string& library)
{
    PluginHost plugin;
    std::string error;
    if (!plugin.load(library, error)) {
        std::fprintf(stderr, "embedhost: %s\n", error.c_str());
        // Returns 2 when start-up fails, as RunBrowser does, and 0 after the probe.
        return 2;
    }
    Browser& browser = Browser::instance();
    // Default answers and no page: the probe needs only the function table for initialize.
    browser.configure(BrowserAnswers{}, nullptr);
    plugin.initialize(browser.table());
    Say("MIME %s", plugin.mimeDescription());
    const char* name = plugin.name();
    Say("NAME %s", name ? name : "");
    plugin.shutdown();
    return 0;
}

int RunBrowser(const BrowserOptions& options)
{
    Host host;
    // Without a plug-in, the host is an empty window that still reports its socket and size and
    // runs commands.
    const bool withPlugin = !options.plugin.empty();
    std::string error;
    if (withPlugin && !ReadPage(options.page, host.page, error)) {
        std::fprintf(stderr, "embedhost: %s\n", error.c_str());
        return 2;
    }
    if (!options.script.empty() && !ReadScript(&host, options.script)) {
        std::fprintf(stderr, "embedhost: cannot read the script %s\n", options.script.c_str());
        return 2;
    }
    // The library is loaded only after the page and script are read, so bad input fails before it
    // is opened.
    if (withPlugin && !host.plugin.load(options.plugin, error)) {
        std::fprintf(stderr, "embedhost: %s\n", error.c_str());
        return 2;
    }
    Browser::instance().configure(options.answers, withPlugin ? &host.page : nullptr);
    host.stay = options.stay;
    // The window takes the page's size when a plug-in is given, otherwise the size from the
    // options.
    BuildWindow(&host, options, withPlugin ? host.page.width : options.width,
                withPlugin ? host.page.height : options.height, withPlugin);
    // StartPlugin needs the socket built above for its id.
    if (withPlugin)
        StartPlugin(&host);

    GIOChannel* input = g_io_channel_unix_new(0);
    host.inputWatch = g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &host);
    // Runs queued script commands once the main loop starts, since the input watch fires only when
    // input arrives.
    g_idle_add(
        [](gpointer data) -> gboolean {
            Pump(static_cast<Host*>(data));
            return FALSE;
        },
        &host);
    gtk_main();
    // Non-zero only when input was still open at the end.
    if (host.inputWatch)
        g_source_remove(host.inputWatch);
    g_io_channel_unref(input);
    // Without a plug-in there is nothing to tear down or count, so the run exits with 0.
    if (!withPlugin)
        return 0;
    const int code = Finish(&host);
    // Cleared so the navigation handler no longer points at this Host on the stack.
    Browser::instance().setNavigationHandler(nullptr);
    if (host.window) {
        // As in CloseWindow, the handler is disconnected so destroying the window does not call
        // gtk_main_quit outside the loop.
        g_signal_handlers_disconnect_by_func(host.window, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
        gtk_widget_destroy(host.window);
    }
    return code;
}

}  // namespace tb
