// The page goes (NPP_Destroy) while a window of the plug-in stands open over its area:
// the toolbar's end-of-session question, the host's message box, the connecting dialog.
// Each goes with the instance, once, and the browser ends cleanly (the sanitized build
// reports any use of what went) within the teardown's bound.
#include <gtest/gtest.h>

#include <string>

#include "browser_bounds.h"
#include "session_in_browser.h"

namespace {

using plugin_test::kDestroyHangMs;

// The page goes now; the browser goes on, and ends cleanly.
void ThePageGoes(plugin_test::SessionInBrowser& session)
{
    const int destroyMs = plugin_test::DestroyTimed(session.browser());
    EXPECT_GE(destroyMs, 0) << session.Tail();
    EXPECT_LT(destroyMs, kDestroyHangMs);
    // The plug-in's window leaves the area (inside the call: the plug lives in the browser).
    EXPECT_NE(session.browser().seen().find("EMBEDHOST PLUG REMOVED"), std::string::npos) << session.Tail();
    plugin_test::ResponsivenessWatch watch(session.browser());
    EXPECT_TRUE(watch.Ask()) << "the browser lives on";
    session.ExpectCleanEnd();
}

TEST(PageGoesInBrowser, WhileTheEndOfSessionQuestionIsOpen)
{
    plugin_test::SessionInBrowser session("km-page-goes-question", {"DESKTOP 320x200x32 frames=1 init=lzf4"});
    std::string why;
    ASSERT_TRUE(session.Start(why)) << why;
    const plugin_test::WindowPlacement toolbar =
        plugin_test::WaitForPlacement(session.browser(), session.home(), "the toolbar:", "5");
    ASSERT_TRUE(toolbar.found) << session.Tail();
    // The toolbar takes the user's clicks with the canvas, once the dialog has gone.
    ASSERT_TRUE(session.WaitForLogLine("the canvas takes input")) << session.Tail();
    ASSERT_TRUE(plugin_test::ClickBox(session.browser(), toolbar.controls.at("5")));
    const plugin_test::WindowPlacement question =
        plugin_test::WaitForPlacement(session.browser(), session.home(), "the question box:", "yes");
    ASSERT_TRUE(question.found) << session.Tail();
    ThePageGoes(session);
}

TEST(PageGoesInBrowser, WhileTheHostsMessageBoxIsOpen)
{
    plugin_test::SessionInBrowser session("km-page-goes-box", {"DESKTOP 320x200x32 frames=1 init=lzf4",
                                                               "MSGBOX id=7 text=Keep\\x20going? buttons=6:Yes,7:No"});
    std::string why;
    ASSERT_TRUE(session.Start(why)) << why;
    ASSERT_TRUE(plugin_test::WaitForPlacement(session.browser(), session.home(), "the message window:", "122").found)
        << session.Tail();
    ThePageGoes(session);
}

TEST(PageGoesInBrowser, WhileTheConnectingDialogAsksForTheOptions)
{
    plugin_test::SessionInBrowser session("km-page-goes-dialog", {});
    std::string why;
    ASSERT_TRUE(session.StartWithoutProceeding(why)) << why;
    ASSERT_EQ(plugin_test::WaitForDialogPage(session.browser(), session.home(), 0).page, 0) << session.Tail();
    ThePageGoes(session);
}

}  // namespace
