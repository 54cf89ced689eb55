// A careless or hostile browser: NPP_GetValue and NPP_SetValue with variables outside the
// interface's enumeration answer the generic error (and nothing reads them as the
// enumeration), and window records with sizes GTK cannot take are refused with a log
// line; the browser lives on and its instance still follows a sound size.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "browser_bounds.h"
#include "browser_dialog.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"
#include "toolkit/toolkit_test_support.h"

namespace {

using plugin_test::ExpectCleanQuit;
using plugin_test::LastOf;

TEST(NpapiOddCallsInBrowser, VariablesOutsideTheEnumerationAnswerTheGenericError)
{
    for (const char* mime : {"application/x-vornhex-kmremotecontrol", "application/x-vornhex-kmversion"}) {
        SCOPED_TRACE(mime);
        test_files::TempDir dir("km-odd-variables");
        std::ofstream(dir / "page") << "mime " << mime << "\nsize 320 200\n";
        km_test::EmbedHost browser(plugin_test::PluginUnderTest(), dir / "page");
        ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << LastOf(browser.seen());
        const struct {
            const char* command;
            const char* call;
        } calls[] = {{"getvalue", "EMBEDHOST NPP_GetValue "}, {"setvalue", "EMBEDHOST NPP_SetValue "}};
        for (const auto& call : calls) {
            for (const char* variable : {"-1", "2147483647", "536870912"}) {
                browser.send(std::string(call.command) + " " + variable);
                const std::string said = call.call + std::string(variable);
                EXPECT_EQ(browser.waitFor(said), said + " -> 1") << LastOf(browser.seen());
            }
        }
        // A variable of the enumeration is still answered.
        browser.send("getvalue 14");
        EXPECT_EQ(browser.waitFor("EMBEDHOST NPP_GetValue 14"), "EMBEDHOST NPP_GetValue 14 -> 0");
        ExpectCleanQuit(browser);
    }
}

TEST(NpapiOddCallsInBrowser, WindowSizesGtkCannotTakeAreRefused)
{
    toolkit_test::LogHome home;
    test_files::TempDir dir("km-odd-window");
    std::ofstream(dir / "page") << "mime application/x-vornhex-kmremotecontrol\nsize 320 200\n";
    km_test::EmbedHost browser(plugin_test::PluginUnderTest(), dir / "page");
    ASSERT_NE(browser.waitFor("EMBEDHOST NPP_SetWindow").find("320x200 clip 0 0 200 320 -> 0"),
              std::string::npos)
        << LastOf(browser.seen());
    for (const char* size : {"2147483648 200", "320 2147483648", "4294967295 4294967295", "32768 200", "320 65536"}) {
        SCOPED_TRACE(size);
        browser.send(std::string("window ") + size);
        const std::string set = browser.waitFor("EMBEDHOST NPP_SetWindow");
        EXPECT_NE(set.find("-> 1"), std::string::npos) << set << LastOf(browser.seen());
    }
    EXPECT_EQ(home.logCount("window size refused"), 5u) << LastOf(home.logText());
    // A size GTK takes is taken, the largest too.
    browser.send("window 32767 200");
    EXPECT_NE(browser.waitFor("EMBEDHOST NPP_SetWindow").find("32767x200 clip 0 0 200 320 -> 0"),
              std::string::npos)
        << LastOf(browser.seen());
    browser.send("size 400 300");
    EXPECT_NE(browser.waitFor("EMBEDHOST NPP_SetWindow").find("400x300 clip 0 0 300 400 -> 0"),
              std::string::npos)
        << LastOf(browser.seen());
    browser.send("snapshot " + (dir / "shot.png"));
    EXPECT_FALSE(browser.waitFor("EMBEDHOST SNAPSHOT").empty()) << "the browser lives on";
    ExpectCleanQuit(browser);
}

}  // namespace
