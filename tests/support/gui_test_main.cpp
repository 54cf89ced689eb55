// The main of the GUI test suites: the tests run with G_DEBUG=fatal-criticals (a GLib
// critical fails the test) and LeakSanitizer's suppressions of GTK's, GLib's and
// fontconfig's one-time allocations, with the project's pinned fonts (scripts/fonts.conf),
// on an X server of the suite's own, with GTK
// initialised on the main thread, which the toolkit records as the GUI thread (the
// tests run the GLib loop there while worker threads send).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/xvfb_server.h"
#include "toolkit/windows/main_window.h"

namespace {

// GLib reads G_DEBUG, and the sanitizers their options, when the process starts: when
// they are missing, they are set and the test program starts again (death-test children
// and runs under CTest or by hand then behave alike). ThreadSanitizer builds also get the
// suppressions of GLib's uninstrumented internals (tests/gui-tsan.supp).
void RestartWithTheGuiEnvironment(char** argv)
{
    bool restart = false;
    const char* debug = std::getenv("G_DEBUG");
    if (!debug || !std::strstr(debug, "fatal-criticals")) {
        const std::string value = debug && *debug ? std::string(debug) + ",fatal-criticals" : "fatal-criticals";
        setenv("G_DEBUG", value.c_str(), 1);
        restart = true;
    }
    const char* leaks = std::getenv("LSAN_OPTIONS");
    if (!leaks || !std::strstr(leaks, KM_GUI_LEAK_SUPPRESSIONS)) {
        std::string value = leaks && *leaks ? std::string(leaks) + ":" : "";
        value += "suppressions=" KM_GUI_LEAK_SUPPRESSIONS ":print_suppressions=0";
        setenv("LSAN_OPTIONS", value.c_str(), 1);
        restart = true;
    }
#ifdef __SANITIZE_THREAD__
    const char* races = std::getenv("TSAN_OPTIONS");
    if (!races || !std::strstr(races, KM_GUI_TSAN_SUPPRESSIONS)) {
        std::string value = races && *races ? std::string(races) + ":" : "";
        value += "suppressions=" KM_GUI_TSAN_SUPPRESSIONS;
        setenv("TSAN_OPTIONS", value.c_str(), 1);
        restart = true;
    }
#endif
    if (restart) {
        execv("/proc/self/exe", argv);
        std::perror("gui_test_main: cannot restart");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    RestartWithTheGuiEnvironment(argv);
    // The project's pinned fonts (scripts/fonts.conf), read when fontconfig first starts.
    setenv("FONTCONFIG_FILE", KM_SOURCE_DIR "/scripts/fonts.conf", 1);
    testing::InitGoogleTest(&argc, argv);
    // Workers run in the tests' processes; a forked death-test child would inherit them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();  // test discovery needs no display

    km_test::XvfbServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "gui_test_main: cannot start Xvfb\n");
        return 1;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "gui_test_main: cannot open display %s\n", server.display().c_str());
        return 1;
    }
    Toolkit::MainWindow::init();
    return RUN_ALL_TESTS();
}
