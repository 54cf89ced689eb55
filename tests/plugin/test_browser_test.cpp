// The library in the test browser (tools/embedhost): the probe a browser makes of a
// plug-in, and a whole page run: initialisation, an instance in the socket, a snapshot,
// its destruction and the module's shutdown, with nothing of the browser left alive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "browser_bounds.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"

namespace {

const std::string kMime =
    "application/x-vornhex-kmperfview::Performance Viewer;application/x-vornhex-kmfiletransfer::File Transfer;"
    "application/x-vornhex-kmremotecontrol::Remote Control;application/x-vornhex-kmchat::Chat;"
    "application/x-vornhex-kmversion::Version;";

std::string Probe(const std::string& home)
{
    const CommandResult run = RunShell("HOME=" + ShellQuote(home) + " " + ShellQuote(EMBEDHOST_PATH) + " --probe " +
                                       ShellQuote(KMCTRL_LIBRARY));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

TEST(NpapiTestBrowser, ProbeShowsTheMimeDescriptionAndTheName)
{
    test_files::TempDir home("km-probe");
    // First run: the per-user folder is made, for the owner only.
    const std::string out = Probe(home.path());
    EXPECT_NE(out.find("EMBEDHOST MIME " + kMime + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("EMBEDHOST NAME Zelvaro, Inc. Remote Access Components 1.0.0.387\n"), std::string::npos) << out;
    struct stat folder {};
    ASSERT_EQ(stat((home / ".zelvaro").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // With the switch file the entry points trace themselves, class "n/a".
    std::ofstream(home / ".zelvaro/enable_log").put('\n');
    Probe(home.path());
    const std::string log = test_files::ReadBytes(home / ".zelvaro/kmctrl.log");
    for (const char* line : {"NP_GetMIMEDescription() (n/a) - enter", "NP_GetValue(void*, NPPVariable, void*) (n/a) - enter",
                             "NP_Shutdown() (n/a) - enter", "GUI Toolkit initialized"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(NpapiTestBrowser, AVersionPageRunsAndLeavesNothingBehind)
{
    test_files::TempDir dir("km-browser");
    std::ofstream(dir / "page") << "mime application/x-vornhex-kmversion\nurl https://server/page.html\nsize 320 200\n"
                                   "param reqVersion 1.0.0.1\n";
    std::ofstream(dir / "script") << "wait 500\nsnapshot " << (dir / "shot.png") << "\ndestroy\n";
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page", {"--script", dir / "script"});
    const std::string exit = browser.waitFor("EMBEDHOST EXIT");
    EXPECT_EQ(exit, "EMBEDHOST EXIT 0") << browser.seen();
    EXPECT_EQ(browser.waitForExit(), 0) << browser.seen();
    const std::string& seen = browser.seen();
    for (const char* line : {"EMBEDHOST NP_Initialize -> 0", "EMBEDHOST NPP_New application/x-vornhex-kmversion -> 0",
                             "EMBEDHOST PLUG ADDED", "EMBEDHOST SNAPSHOT", "EMBEDHOST NPP_Destroy -> 0",
                             "EMBEDHOST NP_Shutdown -> 0", "EMBEDHOST LEFT allocations 0 objects 0 preferences 0 strings 0"})
        EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << seen;
    EXPECT_EQ(seen.find("OFF-THREAD"), std::string::npos) << seen;
    EXPECT_TRUE(std::ifstream(dir / "shot.png").good());
}

}  // namespace

namespace {

// Only the plug-in interface leaves the library: nothing of the static libraries inside.
TEST(NpapiLibrary, ExportsTheEighteenFunctionsAndNothingElse)
{
    const CommandResult run = RunShell("nm -D --defined-only " + ShellQuote(KMCTRL_LIBRARY) + " | awk '{print $3}'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> names;
    std::istringstream lines(run.out);
    for (std::string name; std::getline(lines, name);) {
        if (name != "_init" && name != "_fini")
            names.insert(name);
    }
    const std::set<std::string> expected = {
        "NP_GetEntryPoints", "NP_Initialize",  "NP_Shutdown",      "NP_GetMIMEDescription", "NP_GetValue",
        "NPP_New",           "NPP_Destroy",    "NPP_SetWindow",    "NPP_NewStream",         "NPP_DestroyStream",
        "NPP_WriteReady",    "NPP_Write",      "NPP_StreamAsFile", "NPP_Print",             "NPP_HandleEvent",
        "NPP_URLNotify",     "NPP_GetValue",   "NPP_SetValue"};
    EXPECT_EQ(names, expected);
}

}  // namespace

namespace {

// A blank page driven from standard input: the plug-in asks for XEmbed, its window is
// plugged into the socket at the page's size, follows size and clip changes, and goes.
TEST(NpapiTestBrowser, TheInstanceWindowFollowsTheBrowsersSizeAndClip)
{
    test_files::TempDir dir("km-browser");
    std::ofstream(dir / "page") << "mime application/x-vornhex-kmremotecontrol\nsize 320 200\n";
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    EXPECT_EQ(browser.waitFor("EMBEDHOST NPP_GetValue NPPVpluginNeedsXEmbed"),
              "EMBEDHOST NPP_GetValue NPPVpluginNeedsXEmbed -> 0 1");
    const std::string added = browser.waitFor("EMBEDHOST PLUG ADDED ");
    ASSERT_FALSE(added.empty()) << browser.seen();
    const unsigned long plug = km_test::EmbedHostXid(added, "EMBEDHOST PLUG ADDED ");
    ASSERT_NE(plug, 0u);

    browser.send("size 640 480");
    std::string resized;
    while ((resized = browser.waitFor("EMBEDHOST NPP_SetWindow")).find("640x480") == std::string::npos &&
           !resized.empty()) {
    }
    EXPECT_NE(resized.find("640x480 clip 0 0 480 640 -> 0"), std::string::npos) << browser.seen();
    browser.send("clip 0 0 0 0");
    browser.send("clip 0 0 480 640");
    browser.send("snapshot " + (dir / "shot.png"));
    ASSERT_FALSE(browser.waitFor("EMBEDHOST SNAPSHOT").empty()) << browser.seen();
    const CommandResult info = RunShell("xwininfo -id " + std::to_string(plug));
    EXPECT_NE(info.out.find("Width: 640"), std::string::npos) << info.out << info.err;
    EXPECT_NE(info.out.find("Height: 480"), std::string::npos) << info.out;

    browser.send("destroy");
    EXPECT_EQ(browser.waitFor("EMBEDHOST NPP_Destroy"), "EMBEDHOST NPP_Destroy -> 0");
    browser.send("quit");
    EXPECT_EQ(browser.waitFor("EMBEDHOST EXIT"), "EMBEDHOST EXIT 0") << browser.seen();
    EXPECT_EQ(browser.waitForExit(), 0);
    const std::string& seen = browser.seen();
    EXPECT_NE(seen.find("clip 0 0 0 0 -> 0"), std::string::npos) << seen;
    EXPECT_NE(seen.find("clip 0 0 480 640 -> 0"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("OFF-THREAD"), std::string::npos) << seen;
}

}  // namespace

namespace {

// The measures of how long the browser keeps its user waiting: a status request held
// behind a wait counts with its whole time, and NPP_Destroy is timed by the browser
// however the instance goes (by the page's script here, at the end of the run below).
TEST(NpapiTestBrowser, StatusRoundTripsAndNppDestroyAreTimed)
{
    test_files::TempDir dir("km-browser");
    std::ofstream(dir / "page") << "mime application/x-vornhex-kmversion\nsize 320 200\n";
    km_test::EmbedHost browser(plugin_test::PluginUnderTest(), dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << browser.seen();
    plugin_test::ResponsivenessWatch watch(browser);
    int asked = 0;
    EXPECT_TRUE(watch.AskUntil([&] { return ++asked == 3; }, 60000));
    EXPECT_EQ(watch.Asked(), 3);
    browser.send("wait 1500");
    EXPECT_TRUE(watch.Ask());
    EXPECT_GE(watch.SlowestMs(), 1500) << watch.Summary();

    const int destroyMs = plugin_test::DestroyTimed(browser);
    EXPECT_GE(destroyMs, 0) << browser.seen();
    EXPECT_LT(destroyMs, 60000);
    EXPECT_EQ(plugin_test::LastDestroyMs(browser.seen()), destroyMs);
    EXPECT_EQ(plugin_test::DestroyTimed(browser, 2000), -1) << "no instance left to destroy";
    browser.send("quit");
    EXPECT_EQ(browser.waitFor("EMBEDHOST EXIT"), "EMBEDHOST EXIT 0") << browser.seen();
}

}  // namespace
