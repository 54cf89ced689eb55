// The instance in the browser's socket: NPP_SetWindow creates the main window on the first
// real window, resizes it afterwards, and shows or hides the plug-in window as the clip
// changes; instances come and go cleanly.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "in_process_browser.h"
#include "plugin/gen_moz_plugin.h"
#include "plugin/module_exports.h"
#include "plugin/module_identity.h"
#include "support/gui_loop.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/windows/main_window.h"
#include "toolkit_test_support.h"
#include "window_test_support.h"

namespace {

using plugin_test::InProcessBrowser;
using toolkit_test::BrowserArea;
using toolkit_test::LogHome;

NPWindow Record(void* window, uint32 width, uint32 height)
{
    NPWindow record{};
    record.window = window;
    record.width = width;
    record.height = height;
    record.clipRect = {0, 0, static_cast<uint16>(height), static_cast<uint16>(width)};
    record.type = NPWindowTypeWindow;
    return record;
}

TEST(SetWindow, CreatesOnceResizesAndFollowsTheClip)
{
    LogHome home;
    BrowserArea socket(320, 200);
    NPP_t instance{};
    GenMozPlugin plugin;

    // No area yet: nothing is created, and the record is not yet the known one.
    NPWindow flat = Record(socket.handle(), 0, 300);
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &flat), NPERR_GENERIC_ERROR);
    EXPECT_FALSE(plugin.getMainWindow()->isCreated());

    // The area's place in the page does not move the main window in the socket.
    NPWindow record = Record(socket.handle(), 320, 200);
    record.x = 30;
    record.y = 40;
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &record), NPERR_NO_ERROR);
    ASSERT_TRUE(socket.plugHasSize(320, 200));
    ASSERT_TRUE(plugin.getMainWindow()->isCreated());
    EXPECT_EQ(plugin.getMainWindow()->getWidth(), 320);
    EXPECT_EQ(plugin.getMainWindow()->getHeight(), 200);
    EXPECT_TRUE(plugin.getMainWindow()->get()->isXEmbed());
    EXPECT_TRUE(home.logContains("Found GtkSocket, using XEmbed"));
    EXPECT_EQ(plugin.GetNPWindow(), &record);
    GtkWidget* plug = plugin.getMainWindow()->get()->getEmbeddedWindow();

    record.width = 400;
    record.height = 300;
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &record), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.getMainWindow()->getWidth(), 400);
    EXPECT_EQ(plugin.getMainWindow()->getHeight(), 300);
    EXPECT_EQ(plugin.getMainWindow()->get()->getEmbeddedWindow(), plug) << "created once";
    EXPECT_FALSE(home.logContains("already created"));

    // The same record without its window: only the clip changed.
    record.window = nullptr;
    record.clipRect = {0, 0, 0, 0};
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &record), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &record), NPERR_NO_ERROR);
    EXPECT_TRUE(plugin.IsPluginWindowHidden());
    EXPECT_EQ(home.logCount("hiding the plug-in window"), 1u);
    record.clipRect = {0, 0, 300, 400};
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &record), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &record), NPERR_NO_ERROR);
    EXPECT_FALSE(plugin.IsPluginWindowHidden());
    EXPECT_EQ(home.logCount("showing the plug-in window"), 1u);

    // No record, or another record without a window.
    NPWindow unknown = Record(nullptr, 320, 200);
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(plugin.NPP_SetWindow(&instance, &unknown), NPERR_GENERIC_ERROR);
    EXPECT_EQ(plugin.NPP_SetWindow(nullptr, &record), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(plugin.GetNPWindow(), &record);
    km_test::RunLoopFor(50);
}

TEST(SetWindow, AnAreaNeedsBothSides)
{
    struct Case {
        uint32 width, height;
        bool area;
    };
    for (const Case c : {Case{0, 300, false}, Case{300, 0, false}, Case{1, 1, true}, Case{65536, 65536, true}}) {
        NPWindow record = Record(nullptr, c.width, c.height);
        EXPECT_EQ(GenMozPlugin::HasArea(record), c.area) << c.width << "x" << c.height;
    }
}

TEST(SetWindow, AnInstanceAsksForXEmbedAndServesNothingElse)
{
    GenMozPlugin plugin;
    NPBool needsXEmbed = 0;
    EXPECT_EQ(plugin.NPP_GetValue(nullptr, NPPVpluginNeedsXEmbed, &needsXEmbed), NPERR_NO_ERROR);
    EXPECT_EQ(needsXEmbed, 1);
    void* untouched = &plugin;
    EXPECT_EQ(plugin.NPP_GetValue(nullptr, NPPVpluginScriptableNPObject, &untouched), NPERR_GENERIC_ERROR);
    EXPECT_EQ(untouched, &plugin);
}

// Instances made and destroyed through the exported functions, each in the socket, leave
// nothing of the browser's behind (and LeakSanitizer finds nothing of theirs at exit).
TEST(SetWindow, TenInstancesComeAndGoCleanly)
{
    InProcessBrowser browser("url https://server/page.html\n");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        BrowserArea socket(320, 200);
        NPP_t instance{};
        browser.browser().openInstance(reinterpret_cast<tb::Instance*>(&instance));
        std::string type = kRemoteControlMimeType;
        ASSERT_EQ(NPP_New(type.data(), &instance, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
        NPWindow record = Record(socket.handle(), 320, 200);
        EXPECT_EQ(NPP_SetWindow(&instance, &record), NPERR_NO_ERROR);
        km_test::RunLoopFor(20);
        EXPECT_EQ(NPP_Destroy(&instance, nullptr), NPERR_NO_ERROR);
        browser.browser().closeInstance(reinterpret_cast<tb::Instance*>(&instance));
        km_test::RunLoopFor(20);
        EXPECT_EQ(browser.browser().liveAllocations(), 0u);
        EXPECT_EQ(browser.browser().liveObjects(), 0u);
    }
}

}  // namespace
