// standin: runs one remote-control session under a stand-in controller, without a
// browser. The main thread is the GUI thread and runs the GLib loop; the session thread
// reaches it through toolkit messages, each printed as "STANDIN <handler> <text>". The
// program ends when the session has ended, or after --lifetime seconds.
//
// Page parameters come as options, as with kmtool connect; the proxy user and password
// only from STANDIN_PROXY_USER / STANDIN_PROXY_PASSWORD. The session id is never printed.
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8_text.h"
#include "page_options.h"
#include "standin_controller.h"
#include "toolkit/log.h"
#include "toolkit/main_window.h"

namespace {

const std::string kUsage =
    std::string("usage: standin [") + tool::kPageOptionsUsage +
    "] [--commv N] [--msgversion V] [--supportsoptions N] [--productname P] [--copyright C] [--machine M] "
    "[--printing N] [--netspeed N] [--qualityctrl N] [--screenres WxH] [--screenbits 'N bits'] [--lang L] "
    "[--brand B] [--autoclose 0|1] [--ask-options] [--trace-packets] [--lifetime SECONDS]\n";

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
    {"--lang", L"Lang", true},              {"--brand", L"Brand", true},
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
    double lifetime = 0;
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
        if (flag == "--lifetime") {
            char* end = nullptr;
            lifetime = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end || lifetime < 0 || lifetime > 86400)
                return UsageError("--lifetime must be a number of seconds up to 86400");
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

    // A display is not needed: without one the messages still run on the GLib loop.
    gtk_init_check(&argc, &argv);
    Toolkit::Log::init();
    Toolkit::MainWindow::init();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        StandinController controller(loop, askForOptions, tracePackets);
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
        g_idle_add(StartSession, &controller);
        if (lifetime > 0)
            g_timeout_add(static_cast<guint>(lifetime * 1000), EndOfLifetime, loop);
        g_main_loop_run(loop);
        controller.StopSession();
    }
    g_main_loop_unref(loop);
    Toolkit::MainWindow::deinit();
    return 0;
}
