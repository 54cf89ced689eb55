// uidemo: the widgets' test bed. One scene per subcommand, built under a GtkFixed in a
// top-level window, on the main thread, which is the GUI thread and runs the GLib loop.
//
//   uidemo SCENE [--shot FILE] [--NAME VALUE ...]
//
// With --shot it writes a PNG of the area its windows cover (popups included) once the
// scene is drawn and ends; otherwise it reads commands on standard input until "quit"
// or its end (see uidemo_host.h for the lines it prints and the commands it takes).
// Other options are the scene's own (toolbar --skin 0|2, notify --kind KIND; dialog
// --state N, --machine NAME and the switch --details). The toolbar's scenes (toolbar,
// nubbin, handler) also take the widgets' timeouts: --popup-timeout MS (2000),
// --dwell-steps N and --delay-steps N (3 each).
// Text uses the project's pinned fonts (scripts/fonts.conf), as the widget tests do.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "scenes.h"
#include "toolkit/windows/main_window.h"
#include "uidemo_host.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: uidemo SCENE [--shot FILE] [--NAME VALUE ...]\nscenes:\n");
    for (const uidemo::Scene& scene : uidemo::Scenes())
        std::fprintf(stderr, "  %-12s %s\n", scene.name, scene.description);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const uidemo::Scene* scene = nullptr;
    for (const uidemo::Scene& candidate : uidemo::Scenes())
        if (std::strcmp(candidate.name, argv[1]) == 0)
            scene = &candidate;
    std::string shot;
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0 || argv[i][2] == '\0')
            return Usage();
        const char* name = argv[i] + 2;
        // An option followed by another one, or by nothing, is a switch.
        const bool hasValue = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
        const char* value = hasValue ? argv[++i] : "";
        if (std::strcmp(name, "shot") == 0 && !hasValue)
            return Usage();
        if (std::strcmp(name, "shot") == 0)
            shot = value;
        else
            options[name] = value;
    }
    if (!scene)
        return Usage();

    setenv("FONTCONFIG_FILE", UIDEMO_FONTS_CONF, 1);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "uidemo: cannot open the display\n");
        return 1;
    }
    Toolkit::MainWindow::init();
    uidemo::UiDemoHost host(scene->width, scene->height, std::move(options));
    if (!scene->build(host))
        return 1;
    host.show();
    host.ready();
    if (!shot.empty())
        return host.shot(shot) ? 0 : 1;
    host.run();
    return 0;
}
