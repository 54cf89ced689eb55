// The built toolbar at rest, with its windows' real GTK halves: a window that is hidden or
// never shown has no constant timer, from the build on; once nothing moves, no window of
// the toolbar's context keeps one, windowed, and in full screen once the toolbar slid
// away for the nubbin and the nubbin's own time-out has passed.
#include <gtest/gtest.h>

#include "support/gui_loop.h"
#include "toolbar_handler_fixture.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"

namespace toolbar_test {
namespace {

using Mode = IToolbarHandlerInputInterface::DisplayMode;

class ToolbarAtRestTest : public ToolbarHandlerTest {
protected:
    // Calls f with every window of the toolbar's context and whether it shows.
    template <typename F>
    void forEachWindow(F f)
    {
        for (V2ORLayoutPopupWindow* popup : handler.m_pInstanceData->GetPopupWindowList())
            f(static_cast<V2ORLayoutWindow*>(popup), popup->IsVisible());
        for (V2ORLayoutChildWindow* child : handler.m_pInstanceData->GetChildWindowList())
            f(static_cast<V2ORLayoutWindow*>(child), child->IsVisible());
    }
    // True when no window has a timer; the hidden ones that have one are counted into
    // hiddenTicking.
    bool atRest()
    {
        bool rest = true;
        forEachWindow([&](V2ORLayoutWindow* window, bool visible) {
            if (!window->IsConstantTimerRunning())
                return;
            rest = false;
            if (!visible)
                ++hiddenTicking;
        });
        return rest;
    }
    size_t windows()
    {
        size_t count = 0;
        forEachWindow([&](V2ORLayoutWindow*, bool) { ++count; });
        return count;
    }

    int hiddenTicking = 0;
};

TEST_F(ToolbarAtRestTest, TheWindowedToolbarAtRestHasNoTimer)
{
    create(Mode::DISPLAY_WINDOWED);
    EXPECT_GT(windows(), 30u) << "the toolbar, its ribbon, panels, menus and tooltips";
    atRest();
    EXPECT_EQ(hiddenTicking, 0) << "right after the build";
    EXPECT_TRUE(km_test::RunLoopUntil([this] { return atRest(); }));
    EXPECT_EQ(hiddenTicking, 0);
    EXPECT_TRUE(handler.m_pToolbar->IsVisible());
}

TEST_F(ToolbarAtRestTest, TheFullScreenToolbarSlidAwayLeavesTheNubbinWithoutTimer)
{
    edit([](V2ORToolbarSettings& settings) { settings.m_bFullScreen = true; });
    create(Mode::DISPLAY_FULLSCREEN);
    EXPECT_TRUE(handler.m_pToolbar->IsConstantTimerRunning()) << "open, its time-out counts";
    // Its time-out closes it, the nubbin comes; the nubbin's own time-out passes.
    EXPECT_TRUE(km_test::RunLoopUntil([this] { return atRest() && handler.m_pNubbin; }));
    EXPECT_EQ(hiddenTicking, 0);
    EXPECT_FALSE(handler.m_pToolbar->IsVisible());
    ASSERT_TRUE(handler.m_pNubbin);
    EXPECT_TRUE(handler.m_pNubbin->IsVisible());
}

}  // namespace
}  // namespace toolbar_test
