// The main of the GUI test suites: the tests run with GLib's criticals fatal (a critical
// fails the test, as G_DEBUG=fatal-criticals makes it) and LeakSanitizer's suppressions of
// GTK's, GLib's and fontconfig's one-time allocations, with the project's pinned fonts
// (scripts/fonts.conf), on an X server of the suite's own that each test finds as the first
// found it (tests/support/x_server_state.h), with GTK initialised on the main thread, which
// the toolkit records as the GUI thread (the tests run the GLib loop there while worker
// threads send), in a temporary home (tests/support/temporary_home.h).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/temporary_home.h"
#include "support/x_server_state.h"
#include "support/xvfb_server.h"
#include "toolkit/windows/main_window.h"

// LeakSanitizer's suppressions of GTK's, GLib's and fontconfig's one-time allocations, and
// in ThreadSanitizer builds those of GLib's uninstrumented internals (tests/gui-tsan.supp):
// the runtimes ask for these options before main, so the suite needs no environment of its
// own to start with (options in the environment still add to them).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options()
{
    return "suppressions=" KM_GUI_LEAK_SUPPRESSIONS ":print_suppressions=0";
}
#ifdef __SANITIZE_THREAD__
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
    return "suppressions=" KM_GUI_TSAN_SUPPRESSIONS;
}
#endif

namespace {

// GLib read G_DEBUG when it was loaded: a GLib critical is made fatal here, and the
// programs the tests start (the test bed, the embed host, the stand-in), death-test
// children included, find G_DEBUG=fatal-criticals and the sanitizers' suppressions in
// the environment they inherit.
void SetTheGuiEnvironment()
{
    const int fatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(fatal | G_LOG_LEVEL_CRITICAL));
    const char* debug = std::getenv("G_DEBUG");
    if (!debug || !std::strstr(debug, "fatal-criticals")) {
        const std::string value = debug && *debug ? std::string(debug) + ",fatal-criticals" : "fatal-criticals";
        setenv("G_DEBUG", value.c_str(), 1);
    }
    const char* leaks = std::getenv("LSAN_OPTIONS");
    if (!leaks || !std::strstr(leaks, KM_GUI_LEAK_SUPPRESSIONS)) {
        std::string value = leaks && *leaks ? std::string(leaks) + ":" : "";
        value += __lsan_default_options();
        setenv("LSAN_OPTIONS", value.c_str(), 1);
    }
#ifdef __SANITIZE_THREAD__
    const char* races = std::getenv("TSAN_OPTIONS");
    if (!races || !std::strstr(races, KM_GUI_TSAN_SUPPRESSIONS)) {
        std::string value = races && *races ? std::string(races) + ":" : "";
        value += __tsan_default_options();
        setenv("TSAN_OPTIONS", value.c_str(), 1);
    }
#endif
}

int RunTheSuite(int argc, char** argv)
{
    SetTheGuiEnvironment();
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
    const km_test::XServerStateKeeping keeping;
    return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv)
{
    return km_test::RunWithTemporaryHome([&] { return RunTheSuite(argc, argv); });
}
