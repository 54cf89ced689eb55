// The toolbar handler's build in a shown host with the English catalogue and a recording
// owner: which elements the toolbar, its quick links, the ribbon and the quick-link menu
// hold after Create, hidden, pushed or disabled by the session's options, the permissions,
// the console flags and the display mode; the computer name; the zoom and colour panels
// and what they tell the owner; the quick links saved; Create's refusals, and rebuilds
// that keep the record; the twin buttons of toolbar and ribbon.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "base/shown_text.h"
#include "toolbar_handler_fixture.h"
#include "toolkit_test_support.h"

namespace {

using namespace toolbar_test;

// A view-only session with the record's defaults (quick links Ctrl-Alt-Del, Color Quality
// and Monitors), windowed and in full screen.
TEST_F(ToolbarHandlerTest, ViewOnlyElementsWindowedAndFullScreen)
{
    options.VIEWONLY = 1;
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    ASSERT_TRUE(handler.WasCreated());
    const std::vector<Expected> windowed = {
        {In::Toolbar, E::Close, "shown"},
        {In::Toolbar, E::Pin, "ghost"},
        {In::Toolbar, E::FullScreen, "shown"},
        {In::Toolbar, E::ComputerName, "shown"},
        {In::QuickLinks, E::CtrlAltDel, "shown disabled"},
        {In::QuickLinks, E::ColorQuality, "shown"},
        {In::QuickLinks, E::Monitors, "ghost"},  // fewer than two monitors
        {In::QuickLinks, E::SyncClipboard, "ghost"},
        {In::QuickLinks, E::Resolution, "ghost"},
        {In::QuickLinks, E::FullScreen, "ghost"},
        {In::QuickLinks, E::Whiteboard, "ghost"},
        {In::Ribbon, E::TerminalServer, "ghost"},
        {In::Ribbon, E::Whiteboard, "missing"},
        {In::Ribbon, E::LaserPointer, "missing"},
        {In::Ribbon, E::Magnify, "shown"},
        {In::Ribbon, E::CtrlAltDel, "shown disabled"},
        {In::Ribbon, E::ColorQuality, "shown"},
        {In::Ribbon, E::View, "shown"},
        {In::Ribbon, E::Resolution, "shown disabled"},
        {In::Ribbon, E::MonitorsRibbon, "ghost"},
        {In::Ribbon, E::FullScreen, "shown"},
        {In::Ribbon, E::BlankScreen, "ghost"},  // until the host offers the item
        {In::Ribbon, E::SyncClipboard, "ghost"},
        {In::Ribbon, E::LockKeyboard, "ghost"},
        {In::Ribbon, E::Network, "shown"},
    };
    expectStates(windowed, "windowed");
    EXPECT_NE(handler.m_pConnectionGroup, nullptr);
    EXPECT_NE(handler.m_pScreenGroup, nullptr);

    handler.CleanUp();
    EXPECT_EQ(handler.m_pConnectionGroup, nullptr);
    EXPECT_EQ(handler.m_pScreenGroup, nullptr);
    edit([](V2ORToolbarSettings& s) {
        s.m_bFullScreen = true;
        s.m_bQLFullScreen = true;
    });
    create(IToolbarHandlerInputInterface::DISPLAY_FULLSCREEN);
    expectStates({{In::Toolbar, E::Close, "shown"},
                  {In::Toolbar, E::Pin, "shown"},
                  {In::Toolbar, E::FullScreen, "shown pushed"},
                  {In::QuickLinks, E::FullScreen, "shown pushed"},
                  {In::QuickLinks, E::CtrlAltDel, "shown disabled"},
                  {In::Ribbon, E::FullScreen, "shown pushed"},
                  {In::Ribbon, E::Resolution, "shown disabled"}},
                 "full screen");
    EXPECT_TRUE(handler.m_pToolbar->IsOpen());
}

// Whiteboard and laser pointer come with the session's options; under PERMISSION they are
// disabled until the host grants them (kinds 2 and 3; the resolution kind 1).
TEST_F(ToolbarHandlerTest, DrawingToolsFollowTheOptionsAndThePermissions)
{
    struct Case {
        bool drawMode, laser, permission, granted;
        const char *whiteboard, *laserPointer, *resolution, *whiteboardEntry, *laserEntry;
    };
    const Case cases[] = {
        {true, true, false, false, "shown", "shown", "shown", "shown pushed", "shown pushed"},
        {false, false, false, false, "missing", "missing", "shown", "missing", "missing"},
        {true, false, false, false, "shown", "missing", "shown", "shown pushed", "missing"},
        {true, true, true, false, "shown disabled", "shown disabled", "shown disabled", "shown pushed", "shown pushed"},
        {true, true, true, true, "shown", "shown", "shown", "shown pushed", "shown pushed"},
    };
    for (const Case& c : cases) {
        handler.CleanUp();
        options.DRAWMODE = c.drawMode;
        options.LASERPOINTER = c.laser;
        options.PERMISSION = c.permission;
        edit([&](V2ORToolbarSettings& s) {
            for (bool& granted : s.m_bPermissionGranted)
                granted = c.granted;
            s.m_bQLWhiteboard = s.m_bQLLaserPointer = true;
        });
        create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
        const std::string label = std::string("draw ") + (c.drawMode ? "1" : "0") + " laser " + (c.laser ? "1" : "0") +
                                  " permission " + (c.permission ? "1" : "0") + " granted " + (c.granted ? "1" : "0");
        EXPECT_EQ(state(In::Ribbon, E::Whiteboard), c.whiteboard) << label;
        EXPECT_EQ(state(In::Ribbon, E::LaserPointer), c.laserPointer) << label;
        EXPECT_EQ(state(In::Ribbon, E::Resolution), c.resolution) << label;
        EXPECT_EQ(state(In::ToolsMenu, 73), c.whiteboardEntry) << label;
        EXPECT_EQ(state(In::ToolsMenu, 75), c.laserEntry) << label;
        // The icon of a feature the session lacks stays hidden, its flag set or not.
        EXPECT_EQ(state(In::QuickLinks, E::Whiteboard), c.drawMode ? c.whiteboard : "ghost") << label;
    }
}

// Without DRAWMODE the whiteboard quick link is never saved, though its flag is set.
TEST_F(ToolbarHandlerTest, NoWhiteboardBitIsSavedWithoutDrawMode)
{
    edit([](V2ORToolbarSettings& s) { s.m_bQLWhiteboard = true; });
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    const Lines saved = calls("SaveQuickLinksToRegistry");
    ASSERT_FALSE(saved.empty());
    const unsigned long dword = std::stoul(saved.back().substr(saved.back().find("0x")), nullptr, 16);
    EXPECT_EQ(dword & 0x40, 0u) << saved.back();
    EXPECT_TRUE(handler.GetSettings()->m_bQLWhiteboard);

    handler.CleanUp();
    options.DRAWMODE = 1;
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    const Lines withDrawMode = calls("SaveQuickLinksToRegistry");
    EXPECT_NE(std::stoul(withDrawMode.back().substr(withDrawMode.back().find("0x")), nullptr, 16) & 0x40, 0u);
}

// In a console or the desktop client a windowed toolbar has no close and no full-screen
// button; in full screen both show.
TEST_F(ToolbarHandlerTest, ConsoleOrDesktopClientHideCloseAndFullScreenWhenWindowed)
{
    for (int flag = 0; flag < 2; ++flag) {
        owner.inConsole = flag == 0;
        owner.inQuillfire = flag == 1;
        for (bool fullScreen : {false, true}) {
            handler.CleanUp();
            edit([&](V2ORToolbarSettings& s) { s.m_bFullScreen = fullScreen; });
            create(fullScreen ? IToolbarHandlerInputInterface::DISPLAY_FULLSCREEN
                              : IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
            const char* expected = fullScreen ? "shown" : "ghost";
            const std::string label = std::string(flag == 0 ? "console" : "desktop client") +
                                      (fullScreen ? ", full screen" : ", windowed");
            EXPECT_EQ(state(In::Toolbar, E::Close), expected) << label;
            EXPECT_EQ(state(In::Toolbar, E::FullScreen).substr(0, 5), expected) << label;
        }
    }
}

TEST_F(ToolbarHandlerTest, TheComputerNameShowsWithItsTooltipOrHides)
{
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED, CString(L""));
    EXPECT_EQ(state(In::Toolbar, E::ComputerName), "ghost");

    handler.CleanUp();
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED, CString(L"PC1"));
    auto* name = dynamic_cast<V2ORComputerName*>(find(In::Toolbar, E::ComputerName));
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->m_bGhost);
    EXPECT_EQ(name->m_text, L"PC1");
    EXPECT_EQ(TitleOf(name->m_pToolTip), L"Computer: PC1");

    // The page's name of 4,000 characters: one short line in the label and its tooltip,
    // whose window is sized to it.
    handler.CleanUp();
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED, CString(std::wstring(4000, L'W').c_str()));
    name = dynamic_cast<V2ORComputerName*>(find(In::Toolbar, E::ComputerName));
    ASSERT_NE(name, nullptr);
    const std::wstring cut = std::wstring(km::kMaxShownLineCharacters, L'W') + L"\u2026";
    EXPECT_EQ(name->m_text, cut);
    EXPECT_EQ(TitleOf(name->m_pToolTip), L"Computer: " + cut);
}

// Tests in the test browser find the toolbar's buttons by the log's placement line: the bar,
// then close, options, full screen, help, pin and the Ctrl-Alt-Del quick link where they
// are, once for each placement.
TEST_F(ToolbarHandlerTest, TheOpenToolbarLogsWhereItsButtonsAreOncePerPlacement)
{
    toolkit_test::LogHome home;
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    handler.Update(true);
    auto rectangle = [](const V2ORLayoutElement* element) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d) %d x %d", element->m_nPosX, element->m_nPosY,
                      element->m_nActualWidth, element->m_nActualHeight);
        return std::string(text);
    };
    std::string line = "the toolbar: at " + rectangle(handler.m_pToolbar) + ";";
    for (unsigned id : {E::Close, E::Options, E::FullScreen, E::Help, E::Pin, E::CtrlAltDel}) {
        const V2ORLayoutElement* element = find(In::Toolbar, id);
        ASSERT_NE(element, nullptr) << id;
        line += " " + std::to_string(id) + " " + rectangle(element);
    }
    EXPECT_EQ(home.logCount(line + "\n"), 1u) << home.logText();
    handler.Update(true);
    EXPECT_EQ(home.logCount("the toolbar: "), 1u) << "the same placement is logged once";
}

// The zoom combo selects only a zoom it lists; automatic zoom tells the owner once, a
// zoom of 100 without it is set once.
TEST_F(ToolbarHandlerTest, TheZoomPanelSelectsListedZoomsAndTellsTheOwner)
{
    const std::pair<int, std::wstring> zooms[] = {{0, L""}, {150, L"150%"}, {155, L""}, {250, L""}};
    for (const auto& [zoom, shown] : zooms) {
        handler.CleanUp();
        edit([zoom = zoom](V2ORToolbarSettings& s) { s.m_nZoom = zoom; });
        create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
        const std::wstring field = zoomShown();
        EXPECT_TRUE(field == shown || (shown.empty() && field == L"(none)")) << zoom;
    }
    EXPECT_EQ(calls("AutoZoomON").size(), 4u) << "once a build";
    EXPECT_TRUE(calls("ChangeZoom").empty());

    handler.CleanUp();
    owner.record.Clear();
    edit([](V2ORToolbarSettings& s) {
        s.m_bAutoZoom = false;
        s.m_nZoom = 100;
    });
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    EXPECT_EQ(calls("ChangeZoom"), (Lines{"ChangeZoom 100"}));
    EXPECT_TRUE(calls("AutoZoomON").empty());
    auto* actualSize = dynamic_cast<V2ORButton*>(handler.m_pZoomPanel->GetElementControlByID(134));
    auto* scaleToFit = dynamic_cast<V2ORButton*>(handler.m_pZoomPanel->GetElementControlByID(133));
    ASSERT_TRUE(actualSize && scaleToFit);
    EXPECT_TRUE(actualSize->m_bPushed);
    EXPECT_FALSE(scaleToFit->m_bPushed);
}

// The owner's colour quality 1 to 4 pushes one quick button; others push none.
TEST_F(ToolbarHandlerTest, TheColourQualityPushesItsQuickButton)
{
    const std::pair<int, int> qualities[] = {{1, 127}, {2, 129}, {3, 128}, {4, 126}, {0, 0}, {5, 0}};
    for (const auto& [quality, pushed] : qualities) {
        handler.CleanUp();
        owner.colorQuality = quality;
        create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
        for (int id = 126; id <= 129; ++id) {
            auto* quick = dynamic_cast<V2ORButton*>(handler.m_pColorPanel->GetElementControlByID(id));
            ASSERT_NE(quick, nullptr) << id;
            EXPECT_EQ(quick->m_bPushed, id == pushed) << "quality " << quality << ", button " << id;
        }
    }
}

// Create refuses to build windows without options, with mode 0 or 3, or with a parent
// that is gone; the full-screen tip exists all the same.
TEST_F(ToolbarHandlerTest, CreateWithoutOptionsModeOrParentBuildsOnlyTheTip)
{
    const CString name(L"PC1");
    handler.Create(nullptr, host.fixed(), nullptr, &name, IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    EXPECT_FALSE(handler.WasCreated());
    EXPECT_NE(handler.m_pFullScreenTip, nullptr);
    EXPECT_EQ(handler.m_pToolbar, nullptr);
    for (int mode : {0, 3}) {
        handler.CleanUp();
        handler.Create(nullptr, host.fixed(), &options, &name, static_cast<IToolbarHandlerInputInterface::DisplayMode>(mode));
        EXPECT_FALSE(handler.WasCreated()) << mode;
        EXPECT_NE(handler.m_pFullScreenTip, nullptr) << mode;
        EXPECT_EQ(handler.m_pToolbar, nullptr) << mode;
    }
    handler.CleanUp();
    GtkWidget* gone = gtk_fixed_new();
    g_object_ref_sink(gone);
    gtk_widget_destroy(gone);
    handler.Create(nullptr, gone, &options, &name, IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    g_object_unref(gone);
    EXPECT_FALSE(handler.WasCreated());
    EXPECT_NE(handler.m_pFullScreenTip, nullptr);
    EXPECT_EQ(handler.m_pFullScreenTip->m_nID, E::FullScreenTip);
}

// Rebuilds in either mode keep every field of the record.
TEST_F(ToolbarHandlerTest, RebuildsKeepTheRecord)
{
    edit([](V2ORToolbarSettings& s) {
        s.m_bQLSyncClipboard = s.m_bQLNetwork = s.m_bQLView = s.m_bQLMagnify = true;
        s.m_bQLCtrlAltDel = false;
        s.m_bOnTheFlyOffered[0] = s.m_bOnTheFlyState[0] = true;
        s.m_bPermissionGranted[1] = true;
        s.m_nNetworkSpeed = 1;
        s.m_bMagnifier = true;
        s.m_bAutoColorQuality = false;
        s.m_bInactiveGrey = true;
        s.m_bAutoZoom = false;
        s.m_nZoom = 150;
    });
    const V2ORToolbarSettings before = *handler.GetSettings();
    const auto fields = [](const V2ORToolbarSettings& s) {
        std::string text;
        for (bool flag : {s.m_bQLConnectDrives, s.m_bQLSyncClipboard, s.m_bQLBlankScreen, s.m_bQLLockKeyboard,
                          s.m_bQLConnectPrinter, s.m_bQLNetwork, s.m_bQLWhiteboard, s.m_bQLChat, s.m_bQLLaserPointer,
                          s.m_bQLSound, s.m_bQLCtrlAltDel, s.m_bQLColorQuality, s.m_bQLResolution, s.m_bQLFullScreen,
                          s.m_bQLView, s.m_bQLMagnify, s.m_bQLMonitors, s.m_bQLTerminalServer, s.m_bWhiteboard,
                          s.m_bChat, s.m_bLaserPointer, s.m_bFullScreen, s.m_bMagnifier, s.m_bAutoColorQuality,
                          s.m_bInactiveGrey, s.m_bReserved4, s.m_bAutoZoom})
            text += flag ? '1' : '0';
        for (bool flag : s.m_bOnTheFlyOffered)
            text += flag ? '1' : '0';
        for (bool flag : s.m_bPermissionGranted)
            text += flag ? '1' : '0';
        for (bool flag : s.m_bOnTheFlyChangeable)
            text += flag ? '1' : '0';
        for (bool flag : s.m_bOnTheFlyState)
            text += flag ? '1' : '0';
        for (int value : {s.m_nNetworkSpeed, s.m_nReserved1, s.m_nReserved2, s.m_nReserved3, s.m_nZoom})
            text += " " + std::to_string(value);
        return text;
    };
    handler.CleanUp();
    create(IToolbarHandlerInputInterface::DISPLAY_FULLSCREEN);
    handler.CleanUp();
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    EXPECT_TRUE(handler.WasCreated());
    EXPECT_EQ(fields(*handler.GetSettings()), fields(before));
    // A Create over the built toolbar rebuilds its content and keeps it too.
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    EXPECT_EQ(fields(*handler.GetSettings()), fields(before));
    EXPECT_EQ(state(In::QuickLinks, E::SyncClipboard), "shown pushed");
}

// Twins: the ribbon's whiteboard pushed over a pushed laser pointer pushes its icon and
// releases both laser pointers (the exclusive group); the owner hears only WhiteBoardON,
// and the record follows.
TEST_F(ToolbarHandlerTest, PushingTheRibbonsWhiteboardPushesItsIconAndReleasesTheLaserPointers)
{
    options.DRAWMODE = options.LASERPOINTER = 1;
    edit([](V2ORToolbarSettings& s) {
        s.m_bQLWhiteboard = s.m_bQLLaserPointer = true;
        s.m_bLaserPointer = true;
    });
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    ASSERT_EQ(state(In::QuickLinks, E::LaserPointer), "shown pushed");
    ASSERT_EQ(state(In::Ribbon, E::LaserPointer), "shown pushed");

    V2ORButton* whiteboard = button(In::Ribbon, E::Whiteboard);
    ASSERT_NE(whiteboard, nullptr);
    owner.record.Clear();
    whiteboard->Push(false);
    whiteboard->Pushed();
    EXPECT_EQ(state(In::QuickLinks, E::Whiteboard), "shown pushed");
    EXPECT_EQ(state(In::QuickLinks, E::LaserPointer), "shown");
    EXPECT_EQ(state(In::Ribbon, E::LaserPointer), "shown");
    EXPECT_EQ(calls("WhiteBoard").size() + calls("LaserPointer").size(), 1u);
    EXPECT_EQ(calls("WhiteBoardON").size(), 1u);
    EXPECT_TRUE(handler.GetSettings()->m_bWhiteboard);
    EXPECT_FALSE(handler.GetSettings()->m_bLaserPointer);
}

// The ribbon stands right-aligned under the toolbar, two pixels in from the screen's edge
// at most, and clamped to the screen when the toolbar ends left of its width.
TEST_F(ToolbarHandlerTest, TheRibbonOpensRightAlignedUnderTheToolbar)
{
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    V2ORRibbon* ribbon = handler.m_pRibbon;
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->m_nID, V2ORRibbon::kElementId);
    EXPECT_EQ(ribbon->m_nActualHeight, V2ORRibbon::kHeight);
    ribbon->Open(false);
    int hostX = 0, hostY = 0;
    host.origin(hostX, hostY);
    const int toolbarRight = hostX + 1000, toolbarBottom = hostY + handler.m_pToolbar->m_nActualHeight;
    EXPECT_EQ(ribbon->m_nPlacedX + ribbon->m_nActualWidth, toolbarRight - 2);
    EXPECT_EQ(ribbon->m_nPlacedY, toolbarBottom);
    ribbon->Close();
}

// The choice menus hold at most 500 items each, so no id enters the next range; the
// session chosen is ticked again after a rebuild.
TEST_F(ToolbarHandlerTest, ChoiceMenusStopAt500ItemsAndKeepTheSessionChosen)
{
    for (int i = 0; i < 501; ++i) {
        handler.m_monitors.push_back({CString(L"M"), i});
        handler.m_terminalServers.push_back({CString(L"S"), static_cast<DWORD>(i)});
    }
    handler.m_nSelectedTS = 1;
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    for (V2ORPopupMenu* menu : {handler.m_pMonitorMenu, handler.m_pTSMenu}) {
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->m_children.size(), 500u);
    }
    EXPECT_NE(handler.m_pMonitorMenu->GetElementControlByID(654), nullptr);
    EXPECT_EQ(handler.m_pMonitorMenu->GetElementControlByID(655), nullptr);
    EXPECT_EQ(handler.m_pTSMenu->GetElementControlByID(1156 + 1), nullptr);
    auto* chosen = dynamic_cast<V2ORButton*>(handler.m_pTSMenu->GetElementControlByID(657));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->m_bPushed);
    EXPECT_EQ(handler.m_nSelectedTS, 1);
    // With more than one of each, the ribbon shows its Monitors and Terminal Server buttons.
    EXPECT_EQ(state(In::Ribbon, E::MonitorsRibbon), "shown");
    EXPECT_EQ(state(In::Ribbon, E::TerminalServer), "shown");
}

}  // namespace
