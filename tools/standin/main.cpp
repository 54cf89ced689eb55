// standin: runs one remote-control session under a stand-in controller, without a
// browser. The main thread is the GUI thread and runs the GLib loop; the session thread
// reaches it through toolkit messages, each printed as "STANDIN <handler> <text>". The
// program ends when the session has ended, or after --lifetime seconds.
//
// With --embed XID it is the plug-in in a page: its main window is created on the X
// window XID (the plug-in area, for instance tools/embedhost's socket) at that window's
// size, the session starts when the main window reports its creation, and the program
// ends when that window goes away (the page closes) or after --lifetime seconds; the
// end of the session leaves the main window in place.
//
// Embedded it does what the plug-in's controller does when its main window comes up: the
// canvas window over the whole main window, the stand-in toolbar, then the session,
// which shows the remote screen on the canvas; the canvas takes input once the
// connecting dialog is ready or hidden. At the end "STANDIN screen frames=N seconds=S
// fps=F bytes=B painted=P painted_seconds=S painted_fps=F paints=Q paints_per_s=R" is
// printed: the frames the host's 201s closed (echoed before they are painted), the
// frames whose changes were in the picture a paint of the canvas copied and the X
// server drew (a paint shows every frame applied before its copy), and the paints.
//
// With --screen-png FILE the session's picture goes to FILE at the end, with the same
// summary; without --embed the session draws on a headless canvas.
//
// Page parameters come as options, as with kmtool connect; the proxy user and password
// only from STANDIN_PROXY_USER / STANDIN_PROXY_PASSWORD. The session id is never printed.
// The connect options and cookies live in the registry of $HOME/.zelvaro, as the
// plug-in's do; --connect-settings gives the connecting dialog's ticks (bit 0 printer,
// bit 1 clipboard, bit 2 remember; default 7).
//
// Standard input takes the toolbar's commands, one a line (see standin_commands.h).
#include <glib.h>
#include <gtk/gtk.h>

#include <gdk/gdkx.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/preferences_location.h"
#include "base/utf8_text.h"
#include "page_options.h"
#include "platform/kernel/handle_table.h"
#include "platform/registry/registry.h"
#include "session/task/session_closer.h"
#include "standin_commands.h"
#include "standin_controller.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"

namespace {

const std::string kUsage =
    std::string("usage: standin [") + tool::kPageOptionsUsage +
    "] [--commv N] [--msgversion V] [--supportsoptions N] [--productname P] [--copyright C] [--machine M] "
    "[--printing N] [--netspeed N] [--qualityctrl N] [--screenres WxH] [--screenbits 'N bits'] [--lang L] "
    "[--brand B] [--is9x 0|1] [--autoclose 0|1] [--ask-options] [--connect-settings 0-7] [--trace-packets] "
    "[--screen-png FILE] [--lifetime SECONDS] [--embed XID]\n";

struct SessionOption {
    const char* flag;
    const wchar_t* param;
    bool context;  // a parameter of the connection context, else of the session
};

const SessionOption kSessionOptions[] = {
    {"--commv", L"commv", false},           {"--msgversion", L"msgversion", false},
    {"--supportsoptions", L"supportsoptions", false}, {"--copyright", L"COPYRIGHT", false},
    {"--machine", L"machine", false},       {"--printing", L"printing", false},
    {"--netspeed", L"NETSPEED", false},     {"--qualityctrl", L"QUALITYCTRL", false},
    {"--screenres", L"SCREENRES", false},   {"--screenbits", L"SCREENBITS", false},
    {"--autoclose", L"DORAVIVCONNDLGAUTOCLOSE", false}, {"--productname", L"PRODUCTNAME", true},
    {"--lang", L"Lang", true},              {"--brand", L"Brand", true},            {"--is9x", L"is9x", false},
};

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "standin: %s\n%s", message.c_str(), kUsage.c_str());
    return 2;
}

gboolean StartSession(gpointer controller)
{
    static_cast<StandinController*>(controller)->StartSession();
    return FALSE;
}

// The plug-in area: the X window the main window is made on (another program's), its
// size as the browser tells it, and its end, which ends the stand-in as closing the page
// ends a plug-in.
class PluginArea {
public:
    PluginArea(unsigned long xid, GMainLoop* loop) : m_xid(xid), m_pLoop(loop)
    {
        m_area = gdk_window_foreign_new(static_cast<GdkNativeWindow>(xid));
        if (!m_area)
            return;
        gdk_drawable_get_size(GDK_DRAWABLE(m_area), &m_width, &m_height);
        // The area may go meanwhile (its program's end): then it is not usable.
        gdk_error_trap_push();
        gdk_window_set_events(m_area, static_cast<GdkEventMask>(gdk_window_get_events(m_area) | GDK_STRUCTURE_MASK));
        gdk_flush();
        if (gdk_error_trap_pop())
            m_width = m_height = 0;
        gdk_window_add_filter(m_area, Watch, this);
    }
    ~PluginArea()
    {
        if (m_area) {
            gdk_window_remove_filter(m_area, Watch, this);
            g_object_unref(m_area);
        }
    }
    PluginArea(const PluginArea&) = delete;
    PluginArea& operator=(const PluginArea&) = delete;

    bool usable() const { return m_area && m_width > 0 && m_height > 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    static GdkFilterReturn Watch(GdkXEvent* xevent, GdkEvent*, gpointer data)
    {
        auto* self = static_cast<PluginArea*>(data);
        const auto* event = static_cast<XEvent*>(xevent);
        if (event->type == DestroyNotify && event->xdestroywindow.window == self->m_xid) {
            std::printf("STANDIN plug-in area destroyed\n");
            std::fflush(stdout);
            g_main_loop_quit(self->m_pLoop);
        }
        return GDK_FILTER_CONTINUE;
    }

    unsigned long m_xid;
    GMainLoop* m_pLoop;
    GdkWindow* m_area = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// The user's registry, loaded as the plug-in loads it when the browser starts it; what
// the session stored is written when it goes.
class UserRegistry {
public:
    UserRegistry()
    {
        EnsureHandleTable();
        const CString path = GetPreferencesLocation(false);
        const CString backup = GetPreferencesLocation(true);
        registry_staticInit(path.GetString(), backup.GetString());
    }
    ~UserRegistry()
    {
        closeRegistry();
        registry_staticFree();
    }
    UserRegistry(const UserRegistry&) = delete;
    UserRegistry& operator=(const UserRegistry&) = delete;
};

gboolean EndOfLifetime(gpointer loop)
{
    std::printf("STANDIN lifetime over\n");
    std::fflush(stdout);
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return FALSE;
}

}  // namespace

int main(int argc, char** argv)
{
    tool::PageOptions pageOptions;
    std::vector<std::pair<const SessionOption*, std::string>> sessionOptions;
    bool askForOptions = false;
    bool tracePackets = false;
    std::string screenPath;
    double lifetime = 0;
    unsigned long embed = 0;
    int connectSettings = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--ask-options") {
            askForOptions = true;
            continue;
        }
        if (flag == "--trace-packets") {
            tracePackets = true;
            continue;
        }
        if (flag == "--help")
            return std::printf("%s", kUsage.c_str()), 0;
        if (i + 1 >= argc)
            return UsageError(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--screen-png") {
            screenPath = value;
            continue;
        }
        if (flag == "--lifetime") {
            char* end = nullptr;
            lifetime = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end || lifetime < 0 || lifetime > 86400)
                return UsageError("--lifetime must be a number of seconds up to 86400");
            continue;
        }
        if (flag == "--connect-settings") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '7')
                return UsageError("--connect-settings must be 0 to 7");
            connectSettings = value[0] - '0';
            continue;
        }
        if (flag == "--embed") {
            char* end = nullptr;
            errno = 0;
            embed = std::strtoul(value.c_str(), &end, 0);
            if (errno != 0 || end == value.c_str() || *end || embed == 0 || embed > 0xFFFFFFFFul)
                return UsageError("--embed needs an X window id");
            continue;
        }
        if (tool::TakePageOption(flag, value, pageOptions))
            continue;
        const SessionOption* found = nullptr;
        for (const SessionOption& option : kSessionOptions) {
            if (flag == option.flag)
                found = &option;
        }
        if (!found)
            return UsageError("unknown option " + flag);
        sessionOptions.emplace_back(found, value);
    }

    // A display is not needed: without one the messages still run on the GLib loop. It is
    // with --embed.
    const bool display = gtk_init_check(&argc, &argv);
    if (embed && !display) {
        std::fprintf(stderr, "standin: --embed needs a display\n");
        return 1;
    }
    Toolkit::Log::init();
    Toolkit::MainWindow::init();
    const UserRegistry registry;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::unique_ptr<PluginArea> area;
    if (embed) {
        area = std::make_unique<PluginArea>(embed, loop);
        if (!area->usable()) {
            std::fprintf(stderr, "standin: no X window 0x%lx to embed in\n", embed);
            area.reset();
            g_main_loop_unref(loop);
            return 1;
        }
    }
    {
        StandinController controller(loop, askForOptions, embed != 0, tracePackets);
        controller.SetScreenOutput(screenPath);
        controller.SetConnectSettings(connectSettings);
        const std::string fault = tool::ApplyPageOptions(pageOptions, controller, false);
        if (!fault.empty()) {
            g_main_loop_unref(loop);
            return UsageError(fault);
        }
        for (const auto& [option, value] : sessionOptions) {
            const std::wstring wide = km::DecodeUtf8(value);
            const bool applied = option->context
                                     ? controller.SetParameter(option->param, wide.c_str()) ==
                                           CKMContext::ParamResult::Applied
                                     : controller.GetSessionParameters().Apply(option->param, wide.c_str()) ==
                                           SessionParameters::Result::Applied;
            if (!applied) {
                g_main_loop_unref(loop);
                return UsageError(std::string(option->flag) + ": the value is not accepted");
            }
        }
        tool::ConnectionEnvironment environment(pageOptions, "STANDIN_PROXY_USER", "STANDIN_PROXY_PASSWORD");
        std::unique_ptr<Toolkit::MainWindow> mainWindow;
        if (area) {
            // As the plug-in's first window: the controller hears onCreateMainWindow.
            mainWindow = std::make_unique<Toolkit::MainWindow>();
            mainWindow->registerListener(&controller, true);
            mainWindow->create(reinterpret_cast<void*>(uintptr_t{embed}), 0, 0, area->width(), area->height());
        } else {
            g_idle_add(StartSession, &controller);
        }
        if (lifetime > 0)
            g_timeout_add(static_cast<guint>(lifetime * 1000), EndOfLifetime, loop);
        StandinCommands commands(controller, loop);
        g_main_loop_run(loop);
        controller.WriteScreen();
        controller.CloseDisplay();
        mainWindow.reset();
    }
    area.reset();
    g_main_loop_unref(loop);
    // As the plug-in's module end: the close of a connection handed on ends before the
    // process does.
    CSessionCloser::EndAll();
    Toolkit::MainWindow::deinit();
    return 0;
}
