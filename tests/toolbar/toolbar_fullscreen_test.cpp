// The full-screen toolbar and the popups closing together, in a shown host with the
// English catalogue: a windowed toolbar never closes, its panels do; in full screen a
// close slides the toolbar away and the nubbin takes its place, and a press or a dwell
// (then 100 ms) on the nubbin brings it back and gives the canvas the keyboard; leaving
// the nubbin first keeps it; the pin; the idle close, which waits for every visible popup;
// the full-screen tip's end; full screen asked for from the toolbar's own button, the
// owner rebuilding from the main loop as the controller does.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixed_host.h"
#include "recording_toolbar_output.h"
#include "session/handshake/rc_options.h"
#include "support/gui_loop.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/v2or_nubbin.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolbar_ui.h"
#include "toolkit/messages/gui_call.h"
#include "transport/kmc_context.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

using toolbar_test::RecordingToolbarOutput;
using toolbar_test::TitleOf;
using Mode = IToolbarHandlerInputInterface::DisplayMode;
namespace E = ToolbarElement;

class FullScreenHandler : public V2ORToolBarHandler {
public:
    using V2ORToolBarHandler::m_pColorPanel;
    using V2ORToolBarHandler::m_pFullScreenTip;
    using V2ORToolBarHandler::m_pInstanceData;
    using V2ORToolBarHandler::m_pNubbin;
    using V2ORToolBarHandler::m_pQuickLinksMenu;
    using V2ORToolBarHandler::m_pRibbon;
    using V2ORToolBarHandler::m_pToolbar;
};

class ToolbarFullScreenTest : public testing::Test {
public:  // the triggers of a table reach it
    ToolbarFullScreenTest() : host(1000, 200)
    {
        catalogue.LoadMsgs();
        handler.SetKMContext(&catalogue);
        handler.SetOutputTarget(&owner);
    }

    // Built in the mode, with the popups' own time-outs stopped: a test sends the
    // time-outs it means.
    void create(Mode mode)
    {
        V2ORToolbarSettings settings = *handler.GetSettings();
        settings.m_bFullScreen = mode == Mode::DISPLAY_FULLSCREEN;
        handler.SetSettings(settings);
        const CString name(L"PC1");
        handler.Create(nullptr, host.fixed(), &options, &name, mode);
        ASSERT_TRUE(handler.m_pToolbar);
        stopTimeOuts();
    }
    // Stopped now, and none when a popup opens again.
    void stopTimeOuts()
    {
        for (V2ORLayoutPopupWindow* popup : handler.m_pInstanceData->GetPopupWindowList()) {
            popup->m_nTimeoutTicks = -1;
            popup->m_nTimeoutMs = 0;
        }
    }
    int send(unsigned id, unsigned event, unsigned long a = 0) { return handler.ControlEventHandler(id, event, a, 0); }
    // The ribbon with the Options button pushed, and the colour panel, open.
    void openRibbonAndPanel()
    {
        handler.m_pRibbon->Open(false);
        options7()->Push(true);
        handler.m_pColorPanel->Open(0, 30);
    }
    V2ORButton* options7() { return dynamic_cast<V2ORButton*>(handler.m_pToolbar->GetElementControlByID(E::Options)); }
    // Closed by any close of the popups, slid away: the nubbin in its place.
    void hideToolbar()
    {
        handler.CloseAllPopups(nullptr);
        ASSERT_TRUE(km_test::RunLoopUntil([this] { return handler.m_pNubbin != nullptr; }));
        stopTimeOuts();
    }
    size_t count(const std::string& call)
    {
        const auto calls = owner.Calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    bool listed(V2ORLayoutPopupWindow* window)
    {
        const auto& popups = handler.m_pInstanceData->GetPopupWindowList();
        return std::find(popups.begin(), popups.end(), window) != popups.end();
    }

    widgets_test::FixedHost host;
    CKMContext catalogue;
    _tagRCDORAVIVOPTIONS options;
    RecordingToolbarOutput owner;
    FullScreenHandler handler;
};

// Whatever closes the popups, the windowed toolbar stays; the ribbon, the Options button's
// push and the panels go.
TEST_F(ToolbarFullScreenTest, TheWindowedToolbarNeverClosesItsPopupsDo)
{
    create(Mode::DISPLAY_WINDOWED);
    struct Trigger {
        const char* name;
        void (*close)(ToolbarFullScreenTest&);
    };
    const Trigger triggers[] = {
        {"a press in the canvas", [](ToolbarFullScreenTest& t) { t.handler.CloseAllPopups(nullptr); }},
        {"a press on the toolbar", [](ToolbarFullScreenTest& t) { t.send(E::Toolbar, ControlEventLButtonDown); }},
        {"the idle close", [](ToolbarFullScreenTest& t) { t.send(E::Ribbon, ControlEventPopupTimeout); }},
    };
    for (const Trigger& trigger : triggers) {
        openRibbonAndPanel();
        handler.m_pRibbon->m_bTimedOut = handler.m_pColorPanel->m_bTimedOut = true;
        options7()->RemoveTooltip();
        trigger.close(*this);
        EXPECT_TRUE(handler.m_pToolbar->IsOpen()) << trigger.name;
        EXPECT_FALSE(handler.m_pRibbon->IsOpen()) << trigger.name;
        EXPECT_FALSE(handler.m_pColorPanel->IsOpen()) << trigger.name;
        EXPECT_FALSE(options7()->m_bPushed) << trigger.name;
        EXPECT_EQ(TitleOf(options7()->m_pToolTip), L"More remote control options") << trigger.name;
    }
    km_test::RunLoopFor(150);
    EXPECT_EQ(handler.m_pNubbin, nullptr);
}

// In full screen a press on the toolbar keeps it; a press in the canvas slides it away and
// the nubbin, 200 wide, opens once the slide has ended. A press on the nubbin brings the
// toolbar back at once and the canvas gets the keyboard; the nubbin goes from the main
// loop. The dwell brings it back after 100 ms.
TEST_F(ToolbarFullScreenTest, ThePressOrTheDwellOnTheNubbinBringsTheSlidAwayToolbarBack)
{
    create(Mode::DISPLAY_FULLSCREEN);
    EXPECT_TRUE(handler.m_pToolbar->IsOpen());
    send(E::Toolbar, ControlEventLButtonDown);
    km_test::RunLoopFor(100);
    EXPECT_TRUE(handler.m_pToolbar->IsOpen());
    EXPECT_EQ(handler.m_pNubbin, nullptr);

    hideToolbar();
    EXPECT_FALSE(handler.m_pToolbar->IsVisible());
    auto* nubbin = dynamic_cast<V2ORNubbin*>(handler.m_pNubbin);
    ASSERT_NE(nubbin, nullptr);
    EXPECT_TRUE(nubbin->IsOpen());
    EXPECT_EQ(nubbin->m_nActualWidth, 200);
    EXPECT_EQ(count("RestoreFocus"), 0u);

    send(E::Nubbin, ControlEventLButtonDown);
    EXPECT_EQ(handler.m_pNubbin, nullptr);
    EXPECT_TRUE(handler.m_pToolbar->IsOpen());
    EXPECT_EQ(count("RestoreFocus"), 1u);
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return !listed(nubbin); })) << "the nubbin is deleted";

    hideToolbar();
    send(E::Nubbin, ControlEventNubbinDwell);
    EXPECT_NE(handler.m_pNubbin, nullptr) << "not before the 100 ms";
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return handler.m_pNubbin == nullptr; }));
    EXPECT_TRUE(handler.m_pToolbar->IsOpen());
    EXPECT_EQ(count("RestoreFocus"), 2u);
}

// Leaving the nubbin 50 ms after its dwell cancels the reopening. (A machine that stalls
// the loop past the 100 ms lets the timer win: nothing to check then.)
TEST_F(ToolbarFullScreenTest, LeavingTheNubbinBeforeItsTimerKeepsTheToolbarHidden)
{
    create(Mode::DISPLAY_FULLSCREEN);
    hideToolbar();
    V2ORLayoutWindow* nubbin = handler.m_pNubbin;
    const gint64 dwell = g_get_monotonic_time();
    send(E::Nubbin, ControlEventNubbinDwell);
    km_test::RunLoopFor(50);
    if (handler.m_pNubbin != nubbin && g_get_monotonic_time() - dwell >= 100000)
        GTEST_SKIP() << "the loop was stalled past the timer";
    send(E::Nubbin, ControlEventMouseLeave);
    km_test::RunLoopFor(300);
    EXPECT_EQ(handler.m_pNubbin, nubbin);
    EXPECT_FALSE(handler.m_pToolbar->IsOpen());
    EXPECT_EQ(count("RestoreFocus"), 0u);
}

// Pinned, a close of the popups closes ribbon and panels only; no nubbin comes. The pin's
// tooltip says what a click on it does next; a windowed pin changes only that.
TEST_F(ToolbarFullScreenTest, APinnedToolbarStaysOpenWhileItsPanelsClose)
{
    create(Mode::DISPLAY_FULLSCREEN);
    auto* toolbar = dynamic_cast<V2ORLayoutPopupWindow*>(handler.m_pToolbar);
    auto* pin = dynamic_cast<V2ORControl*>(toolbar->GetElementControlByID(E::Pin));
    send(E::Pin, ControlEventPushed);
    EXPECT_TRUE(toolbar->m_bCloseBlocked);
    EXPECT_EQ(TitleOf(pin->m_pToolTip), L"Unlock this toolbar and allow it to auto-hide");
    openRibbonAndPanel();
    handler.CloseAllPopups(nullptr);
    EXPECT_FALSE(handler.m_pRibbon->IsOpen());
    EXPECT_FALSE(handler.m_pColorPanel->IsOpen());
    km_test::RunLoopFor(150);
    EXPECT_TRUE(toolbar->IsOpen());
    EXPECT_EQ(handler.m_pNubbin, nullptr);

    send(E::Pin, ControlEventReleased);
    EXPECT_FALSE(toolbar->m_bCloseBlocked);
    EXPECT_EQ(TitleOf(pin->m_pToolTip), L"Click here to lock this toolbar to the screen");
    hideToolbar();

    handler.CleanUp();
    create(Mode::DISPLAY_WINDOWED);
    pin = dynamic_cast<V2ORControl*>(handler.m_pToolbar->GetElementControlByID(E::Pin));
    send(E::Pin, ControlEventPushed);
    EXPECT_EQ(TitleOf(pin->m_pToolTip), L"Unlock this toolbar and allow it to auto-hide");
}

// A time-out closes everything only once every visible popup has timed out; hidden
// popups (the tooltips) do not count.
TEST_F(ToolbarFullScreenTest, TheIdleCloseWaitsForEveryVisiblePopupToTimeOut)
{
    create(Mode::DISPLAY_FULLSCREEN);
    auto* toolbar = dynamic_cast<V2ORLayoutPopupWindow*>(handler.m_pToolbar);
    handler.m_pRibbon->Open(false);
    toolbar->m_bTimedOut = true;
    send(E::Toolbar, ControlEventPopupTimeout);
    EXPECT_TRUE(toolbar->IsOpen());
    EXPECT_TRUE(handler.m_pRibbon->IsOpen());

    handler.m_pRibbon->m_bTimedOut = true;
    send(E::Ribbon, ControlEventPopupTimeout);
    EXPECT_FALSE(toolbar->IsOpen());
    EXPECT_FALSE(handler.m_pRibbon->IsOpen());
}

// The tip's time-out or a press on it closes it and takes the full-screen button's
// highlight; without a toolbar only the tip closes.
TEST_F(ToolbarFullScreenTest, TheTipsEndClosesItAndTakesTheHighlight)
{
    create(Mode::DISPLAY_FULLSCREEN);
    for (unsigned event : {ControlEventTimer, ControlEventLButtonDown}) {
        auto* button = dynamic_cast<V2ORButton*>(handler.m_pToolbar->GetElementControlByID(E::FullScreen));
        button->m_bHighlighted = true;
        handler.m_pFullScreenTip->Open();
        send(E::FullScreenTip, event);
        EXPECT_FALSE(button->m_bHighlighted) << event;
        EXPECT_FALSE(handler.m_pFullScreenTip->IsOpen()) << event;
    }
    handler.CleanUp();
    handler.Create(nullptr, host.fixed(), nullptr, nullptr, Mode::DISPLAY_FULLSCREEN);
    ASSERT_NE(handler.m_pFullScreenTip, nullptr);
    handler.m_pFullScreenTip->Open();
    send(E::FullScreenTip, ControlEventTimer);
    EXPECT_FALSE(handler.m_pFullScreenTip->IsOpen());
}

// The toolbar's own full-screen button, clicked: the owner hears FullScreenON while the
// toolbar is still the one clicked, and rebuilds it from the main loop in the order the
// controller does (CleanUp, Create in mode 2, SetOutputTarget); the rebuilt popup's
// button leaves full screen the same way. ASan checks that nothing is touched after.
TEST_F(ToolbarFullScreenTest, FullScreenFromTheToolbarsOwnButtonRebuildsFromTheMainLoop)
{
    create(Mode::DISPLAY_WINDOWED);
    int rebuilds = 0;
    owner.record.onCall = [&](const std::string& call) {
        const bool on = call == "FullScreenON";
        if (!on && call != "FullScreenOFF")
            return;
        EXPECT_TRUE(handler.WasCreated()) << "the handler's toolbar stands until the owner rebuilds";
        Toolkit::queueGUICall([&, on] {
            handler.CleanUp();
            if (!on)
                handler.SetOutputTarget(&owner);
            handler.Create(nullptr, host.fixed(), &options, nullptr,
                           on ? Mode::DISPLAY_FULLSCREEN : Mode::DISPLAY_WINDOWED);
            if (on)
                handler.SetOutputTarget(&owner);
            ++rebuilds;
        });
    };
    const auto clickFullScreen = [&] {
        toolbar_test::Click(handler.m_pToolbar, handler.m_pToolbar->GetElementControlByID(E::FullScreen));
    };

    clickFullScreen();
    EXPECT_EQ(count("FullScreenON"), 1u);
    EXPECT_TRUE(handler.IsInFullscreenMode());
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return rebuilds == 1; }));
    auto* popup = dynamic_cast<V2ORLayoutPopupWindow*>(handler.m_pToolbar);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsOpen());

    clickFullScreen();
    EXPECT_EQ(count("FullScreenOFF"), 1u);
    EXPECT_FALSE(handler.IsInFullscreenMode());
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return rebuilds == 2; }));
    EXPECT_EQ(dynamic_cast<V2ORLayoutPopupWindow*>(handler.m_pToolbar), nullptr);
    owner.record.onCall = nullptr;
}

}  // namespace
