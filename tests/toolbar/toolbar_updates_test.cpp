// What the session tells the toolbar: resolutions (kept arrays, the tick, the ribbon's
// text, the panel's entries and height), the zoom, monitors and sessions (repeats, the
// ribbon's Monitors button and width), rebuilds that keep the lists and the choices, the
// on-the-fly items under the session's view-only option, permissions, the chat's end;
// and hostile values from the host: selections outside the list, unknown item ids and
// permission kinds, lists longer than the menus hold.
#include <limits>
#include <string>
#include <vector>

#include "session/notices/rc_onthefly.h"
#include "toolbar_handler_fixture.h"
#include "widgets/v2or_group.h"

namespace {

using namespace toolbar_test;
using Mode = IToolbarHandlerInputInterface::DisplayMode;

// Helpers that feed the handler's update entry points and read its panels, ribbon and settings
// back as strings and sizes.
class ToolbarUpdatesTest : public ToolbarHandlerTest {
protected:
    void resolutions(std::vector<DWORD> widths, std::vector<DWORD> heights, DWORD selected)
    {
        // The count passed is the widths' size, so each call here gives both vectors the same
        // length.
        handler.UpdateResolutions(widths.data(), heights.data(), static_cast<DWORD>(widths.size()), selected);
    }
    // The resolution panel's entries: "id text" with " ticked" for the pushed one.
    Lines resolutionEntries()
    {
        // Each entry's wide text is narrowed character by character, which keeps ASCII resolution
        // labels readable.
        Lines entries;
        for (V2ORLayoutElement* child : handler.m_pResolutionPanel->m_children)
            if (auto* entry = dynamic_cast<V2ORButton*>(child)) {
                const std::wstring text = entry->GetText();
                entries.push_back(std::to_string(entry->m_nID) + " " + std::string(text.begin(), text.end()) +
                                  (entry->m_bPushed ? " ticked" : ""));
            }
        return entries;
    }
    std::wstring resolutionText() { return button(In::Ribbon, E::Resolution)->GetText(); }
    int ribbonWidth() { return handler.m_pRibbon->m_nActualWidth; }
    int screenGroupWidth() { return handler.m_pScreenGroup->m_nWidth; }
    void onTheFly(DWORD id, DWORD changeable, DWORD ticked)
    {
        CRCOnTheFlyItem item;
        item.m_dwId = id;
        item.m_dwChangeable = changeable;
        item.m_dwTicked = ticked;
        handler.RCOnTheFlyOnUpdateItem(&item);
    }
    // This counts every child of the menu, whatever its kind.
    size_t items(V2ORPopupMenu* menu) { return menu->m_children.size(); }
};

TEST_F(ToolbarUpdatesTest, ResolutionsKeepTheirArraysAndTickTheSelected)
{
    create(Mode::DISPLAY_WINDOWED);
    // The paddings are summed so that the height check does not depend on them: four entries give
    // padding plus 80.
    const int padding = handler.m_pResolutionPanel->m_nPaddingTop + handler.m_pResolutionPanel->m_nPaddingBottom;
    // Each resolution entry takes an id from 1157 on, and Match Resolution takes the next one.
    // Three resolutions give 1157 to 1159, with Match at 1160. Entries read "1024 x 768", while
    // the ribbon shows "1024x768".
    resolutions({800, 1024, 1280}, {600, 768, 1024}, 1);
    EXPECT_EQ(resolutionEntries(),
              (Lines{"1160 Match Resolution", "1157 800 x 600", "1158 1024 x 768 ticked", "1159 1280 x 1024"}));
    EXPECT_EQ(resolutionText(), L"1024x768");
    EXPECT_EQ(handler.m_pResolutionPanel->m_nActualHeight, padding + 80);
    // The pointer is kept to show that an identical list reuses the handler's arrays.
    const DWORD* widths = handler.m_pdwWidths;

    // The same list with a new selection: the arrays stay, the tick and the text move.
    resolutions({800, 1024, 1280}, {600, 768, 1024}, 2);
    EXPECT_EQ(handler.m_pdwWidths, widths);
    EXPECT_EQ(resolutionEntries(),
              (Lines{"1160 Match Resolution", "1157 800 x 600", "1158 1024 x 768", "1159 1280 x 1024 ticked"}));
    EXPECT_EQ(resolutionText(), L"1280x1024");

    // A selection outside the list (the host's) ticks nothing and keeps the text.
    resolutions({800, 1024, 1280}, {600, 768, 1024}, 3);
    EXPECT_EQ(resolutionEntries(),
              (Lines{"1160 Match Resolution", "1157 800 x 600", "1158 1024 x 768", "1159 1280 x 1024"}));
    EXPECT_EQ(resolutionText(), L"1280x1024");
    // A one-entry list moves Match Resolution to 1158. 0xFFFFFFFF selects nothing.
    resolutions({800}, {600}, 0xFFFFFFFF);
    EXPECT_EQ(resolutionEntries(), (Lines{"1158 Match Resolution", "1157 800 x 600"}));

    // None: the list goes, the panel and the text stay.
    resolutions({}, {}, 0);
    EXPECT_EQ(handler.m_dwResCount, 0u);
    EXPECT_EQ(resolutionEntries(), (Lines{"1158 Match Resolution", "1157 800 x 600"}));
    EXPECT_EQ(resolutionText(), L"1280x1024");
    // Null arrays with a count of 5 are taken as no list at all.
    handler.UpdateResolutions(nullptr, nullptr, 5, 0);
    EXPECT_EQ(handler.m_dwResCount, 0u);
}

TEST_F(ToolbarUpdatesTest, TheZoomIsShownAndReleasesTheMagnifierFromFullSize)
{
    edit([](V2ORToolbarSettings& s) {
        s.m_bQLMagnify = true;
        s.m_bMagnifier = true;
    });
    create(Mode::DISPLAY_WINDOWED);
    ASSERT_EQ(state(In::QuickLinks, E::Magnify), "shown pushed");
    // The record is cleared so that the check at the end sees only calls made by the zoom updates.
    owner.record.Clear();
    // 99.9 is shown as 99, so the fraction is dropped rather than rounded up.
    handler.UpdateZoom(99.9);
    EXPECT_EQ(handler.GetSettings()->m_nZoom, 99);
    EXPECT_EQ(zoomShown(), L"99%");
    EXPECT_EQ(state(In::QuickLinks, E::Magnify), "shown pushed");
    // Reaching 100 releases the magnifier in both places and clears its setting.
    handler.UpdateZoom(100.0);
    EXPECT_EQ(state(In::QuickLinks, E::Magnify), "shown");
    EXPECT_EQ(state(In::Ribbon, E::Magnify), "shown");
    EXPECT_FALSE(handler.GetSettings()->m_bMagnifier);
    EXPECT_EQ(zoomShown(), L"100%");
    EXPECT_TRUE(owner.Calls().empty()) << "the owner is not told";
    // No canvas has these.
    for (double wild : {-5.0, 1e300, std::numeric_limits<double>::quiet_NaN()})
        handler.UpdateZoom(wild);
    EXPECT_EQ(handler.GetSettings()->m_nZoom, 100);
}

TEST_F(ToolbarUpdatesTest, MonitorsShowTheButtonWithTheSecondAndNarrowOnce)
{
    create(Mode::DISPLAY_WINDOWED);
    const int plainRibbon = ribbonWidth(), plainGroup = screenGroupWidth();
    handler.AddMonitor(L"A", 1);
    // A second monitor with the same id is ignored: the list and the menu each keep one item, and
    // the ribbon button stays ghosted.
    handler.AddMonitor(L"A again", 1);
    EXPECT_EQ(handler.m_monitors.size(), 1u);
    EXPECT_EQ(items(handler.m_pMonitorMenu), 1u);
    EXPECT_EQ(state(In::Ribbon, E::MonitorsRibbon), "ghost");
    handler.AddMonitor(L"B", 2);
    EXPECT_EQ(state(In::Ribbon, E::MonitorsRibbon), "shown");
    EXPECT_EQ(state(In::QuickLinks, E::Monitors), "shown");
    EXPECT_NE(handler.m_pMonitorMenu->GetElementControlByID(156), nullptr);
    const int widerRibbon = ribbonWidth(), widerGroup = screenGroupWidth();
    // Showing the Monitors button widens the ribbon and the screen group by 50 each.
    EXPECT_EQ(widerRibbon, plainRibbon + 50);
    EXPECT_EQ(widerGroup, plainGroup + 50);

    // Built with two known: the same widths.
    handler.CleanUp();
    create(Mode::DISPLAY_WINDOWED);
    EXPECT_EQ(ribbonWidth(), widerRibbon);
    EXPECT_EQ(screenGroupWidth(), widerGroup);

    handler.RemoveAllMonitors();
    // A second removal finds nothing to remove and changes no width.
    handler.RemoveAllMonitors();
    EXPECT_EQ(ribbonWidth(), plainRibbon);
    EXPECT_EQ(screenGroupWidth(), plainGroup);
    EXPECT_EQ(state(In::Ribbon, E::MonitorsRibbon), "ghost");
    EXPECT_EQ(items(handler.m_pMonitorMenu), 0u);

    // Sessions likewise, with their group.
    handler.AddTerminalServer(L"alice", 1);
    // Terminal servers drop a repeated name and id the same way.
    handler.AddTerminalServer(L"alice", 1);
    EXPECT_EQ(state(In::Ribbon, E::TerminalServer), "ghost");
    handler.AddTerminalServer(L"bob", 2);
    EXPECT_EQ(state(In::Ribbon, E::TerminalServer), "shown");
    EXPECT_EQ(ribbonWidth(), plainRibbon + 50);
    handler.RemoveAllTerminalServers();
    handler.RemoveAllTerminalServers();
    EXPECT_EQ(ribbonWidth(), plainRibbon);
    EXPECT_EQ(state(In::Ribbon, E::TerminalServer), "ghost");
}

// The session checks its session before any toolbar is built; the lists and the choices
// then survive every rebuild in either mode.
TEST_F(ToolbarUpdatesTest, ListsAndChoicesSurviveRebuilds)
{
    // The selection is made before any toolbar or menu exists.
    handler.CheckTS(1, true);
    handler.AddTerminalServer(L"alice", 7);
    handler.AddTerminalServer(L"bob", 8);
    handler.AddMonitor(L"A", 1);
    handler.AddMonitor(L"B", 2);
    handler.CheckMonitor(1, true);
    // Id 5 matches no listed session and only changes what is remembered. The following CheckTS(1)
    // leaves the selection at 1.
    handler.CheckTS(5, true);  // no such session: only remembered
    handler.CheckTS(1, true);
    resolutions({800, 1024}, {600, 768}, 1);
    // The same expectations hold through windowed, fullscreen and windowed builds.
    for (Mode mode : {Mode::DISPLAY_WINDOWED, Mode::DISPLAY_FULLSCREEN, Mode::DISPLAY_WINDOWED}) {
        SCOPED_TRACE(mode);
        handler.CleanUp();
        create(mode);
        auto* session = dynamic_cast<V2ORButton*>(handler.m_pTSMenu->GetElementControlByID(657));
        auto* monitor = dynamic_cast<V2ORButton*>(handler.m_pMonitorMenu->GetElementControlByID(156));
        ASSERT_TRUE(session && monitor);
        EXPECT_TRUE(session->m_bPushed);
        EXPECT_TRUE(monitor->m_bPushed);
        EXPECT_EQ(handler.m_nSelectedTS, 1);
        EXPECT_EQ(resolutionText(), L"1024x768");
        // With two resolutions Match Resolution has id 1159.
        EXPECT_EQ(resolutionEntries(), (Lines{"1159 Match Resolution", "1157 800 x 600", "1158 1024 x 768 ticked"}));
        EXPECT_EQ(state(In::Ribbon, E::MonitorsRibbon), "shown");
        EXPECT_EQ(state(In::Ribbon, E::TerminalServer), "shown");
    }
    // Unchecking releases the item and keeps the choice.
    handler.CheckTS(1, false);
    EXPECT_FALSE(dynamic_cast<V2ORButton*>(handler.m_pTSMenu->GetElementControlByID(657))->m_bPushed);
    EXPECT_EQ(handler.m_nSelectedTS, 1);
}

TEST_F(ToolbarUpdatesTest, OnTheFlyItemsFollowChangeableAndViewOnly)
{
    struct Case {
        bool viewOnly;
        DWORD changeable, ticked;
        const char* box;
    };
    // Each case gives the view-only option, the item's changeable and ticked values, and the box
    // state expected afterwards.
    const Case cases[] = {
        {false, 0, 1, "shown pushed disabled"},
        {false, 1, 1, "shown pushed"},
        {false, 1, 0, "shown"},
        {true, 1, 1, "shown pushed disabled"},
        {true, 0, 0, "shown disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("view only ") + (c.viewOnly ? "1" : "0") + ", changeable " +
                     std::to_string(c.changeable));
        handler.CleanUp();
        handler.SetSettings(V2ORToolbarSettings());
        // The view-only option is set before create so that the build sees it.
        options.VIEWONLY = c.viewOnly;
        create(Mode::DISPLAY_WINDOWED);
        EXPECT_EQ(state(In::Ribbon, E::BlankScreen), "ghost");
        owner.record.Clear();
        // Item id 2 is stored at index 1 of the settings arrays and drives the BlankScreen box.
        // Changeable is stored only when it equals 1.
        onTheFly(2, c.changeable, c.ticked);
        EXPECT_EQ(state(In::Ribbon, E::BlankScreen), c.box);
        EXPECT_EQ(handler.GetSettings()->m_bOnTheFlyOffered[1], true);
        EXPECT_EQ(handler.GetSettings()->m_bOnTheFlyState[1], c.ticked != 0);
        EXPECT_EQ(handler.GetSettings()->m_bOnTheFlyChangeable[1], c.changeable == 1);
        EXPECT_FALSE(handler.m_pQLConnectionMenu->GetElementControlByID(69)->m_bGhost);
        EXPECT_TRUE(handler.m_pQLConnectionMenu->GetElementControlByID(68)->m_bGhost);
        // Each update saves the quick links exactly once.
        EXPECT_EQ(calls("SaveQuickLinksToRegistry").size(), 1u);
    }
}

// A rebuilt toolbar is given the stored items again: all of them in one update, laid out
// (and the quick links saved) once, not once an item.
TEST_F(ToolbarUpdatesTest, ItemsGivenTogetherAreLaidOutOnce)
{
    create(Mode::DISPLAY_WINDOWED);
    owner.record.Clear();
    CRCOnTheFlyItem items[5];
    CRCOnTheFlyItem* given[5];
    // Ids 1 to 4 are given together with 77, which is not a known id.
    const DWORD ids[5] = {1, 2, 3, 4, 77};
    for (int i = 0; i < 5; ++i) {
        items[i].m_dwId = ids[i];
        items[i].m_dwChangeable = items[i].m_dwTicked = 1;
        given[i] = &items[i];
    }
    // One call carries all five items, and the checks below expect the quick links saved only
    // once.
    handler.RCOnTheFlyOnUpdateItems(given, 5);
    for (unsigned box : {E::SyncClipboard, E::BlankScreen, E::LockKeyboard})
        EXPECT_EQ(state(In::Ribbon, box), "shown pushed");
    EXPECT_EQ(calls("SaveQuickLinksToRegistry").size(), 1u);
}

TEST_F(ToolbarUpdatesTest, PermissionsEnableTheirElementsAndOthersNothing)
{
    // The options are set before create so that the permission-driven elements start disabled.
    options.PERMISSION = options.DRAWMODE = options.LASERPOINTER = 1;
    edit([](V2ORToolbarSettings& s) { s.m_bQLWhiteboard = s.m_bQLResolution = true; });
    create(Mode::DISPLAY_WINDOWED);
    const V2ORToolbarSettings before = *handler.GetSettings();
    // None of these kinds changes any of the six granted flags.
    for (int kind : {-1, 0, 4, 6, 7, 1000})
        handler.SetPermission(kind);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(handler.GetSettings()->m_bPermissionGranted[k], before.m_bPermissionGranted[k]) << k;
    EXPECT_EQ(state(In::Ribbon, E::Whiteboard), "shown disabled");

    // Kind 2 enables the Whiteboard in both places, and the Laser Pointer stays disabled.
    handler.SetPermission(2);
    EXPECT_EQ(state(In::Ribbon, E::Whiteboard), "shown");
    EXPECT_EQ(state(In::QuickLinks, E::Whiteboard), "shown");
    EXPECT_EQ(state(In::Ribbon, E::LaserPointer), "shown disabled");
    // After kinds 2 and 1, flags 0 and 1 are both granted.
    handler.SetPermission(1);
    EXPECT_EQ(state(In::Ribbon, E::Resolution), "shown");
    EXPECT_EQ(state(In::QuickLinks, E::Resolution), "shown");
    EXPECT_TRUE(handler.GetSettings()->m_bPermissionGranted[0]);
    EXPECT_TRUE(handler.GetSettings()->m_bPermissionGranted[1]);
    // Kept for the rebuild.
    handler.CleanUp();
    create(Mode::DISPLAY_FULLSCREEN);
    EXPECT_EQ(state(In::Ribbon, E::Whiteboard), "shown");
}

TEST_F(ToolbarUpdatesTest, RemoveChatTellsTheOwnerTheSizeChanged)
{
    create(Mode::DISPLAY_WINDOWED);
    owner.record.Clear();
    // RemoveChat makes exactly one owner call: OnSizeChanged.
    handler.RemoveChat();
    EXPECT_EQ(owner.Calls(), (Lines{"OnSizeChanged"}));
    // The returned frame takes the parent's width and the toolbar's own height.
    const V2OR::Rect frame = handler.ParentBoundsChanged(V2OR::Rect{0, 0, 1000, 200});
    EXPECT_EQ(frame.right - frame.left, 1000);
    EXPECT_EQ(frame.bottom - frame.top, handler.m_pToolbar->m_nActualHeight);
}

// What a hostile host can send: nothing aborts, no list passes 500 items, no item id
// leaves its range.
TEST_F(ToolbarUpdatesTest, HostileValuesAreHeldWithinTheMenus)
{
    create(Mode::DISPLAY_WINDOWED);
    // Each of these ids leaves every offered flag false.
    for (DWORD id : {0u, 4u, 5u, 99u, 0xFFFFFFFFu})
        onTheFly(id, 1, 1);
    for (bool offered : handler.GetSettings()->m_bOnTheFlyOffered)
        EXPECT_FALSE(offered);
    // 600 adds with distinct ids are capped at 500 in both the lists and the menus.
    for (int i = 0; i < 600; ++i) {
        handler.AddMonitor(L"M", i);
        handler.AddTerminalServer(L"S", static_cast<DWORD>(i));
    }
    EXPECT_EQ(handler.m_monitors.size(), 500u);
    EXPECT_EQ(handler.m_terminalServers.size(), 500u);
    EXPECT_EQ(items(handler.m_pMonitorMenu), 500u);
    EXPECT_EQ(items(handler.m_pTSMenu), 500u);
    EXPECT_EQ(handler.m_pMonitorMenu->GetElementControlByID(655), nullptr);
    EXPECT_EQ(handler.m_pTSMenu->GetElementControlByID(1156), nullptr);
    // The widths run from 640 to 1239. Selection 599 lies beyond the 500 that are kept.
    std::vector<DWORD> widths(600), heights(600);
    for (DWORD i = 0; i < 600; ++i) {
        widths[i] = 640 + i;
        heights[i] = 480;
    }
    resolutions(widths, heights, 599);
    EXPECT_EQ(handler.m_dwResCount, 500u);
    // There are 500 entries with ids 1157 to 1656, and Match Resolution is at 1657. That gives 501
    // children, with nothing at 1658.
    EXPECT_EQ(handler.m_pResolutionPanel->m_children.size(), 501u);
    EXPECT_NE(handler.m_pResolutionPanel->GetElementControlByID(1657), nullptr) << "Match Resolution";
    EXPECT_EQ(handler.m_pResolutionPanel->GetElementControlByID(1658), nullptr);
    // The choices that reach past the lists choose nothing, or match.
    owner.record.Clear();
    // Of the ids just past the lists, only 1657 acts, and it gives one MatchResolution call. 655
    // and 1156 choose no monitor and no session.
    handler.ControlEventHandler(1657, 0, 0, 0);
    handler.ControlEventHandler(655, 0, 0, 0);
    handler.ControlEventHandler(1156, 0, 0, 0);
    EXPECT_EQ(calls("MatchResolution").size(), 1u);
    EXPECT_TRUE(calls("OnMonitorChange").empty());
    EXPECT_TRUE(calls("OnTerminalServerChange").empty());
    // The same before any toolbar is built.
    InspectedHandler unbuilt;
    for (int i = 0; i < 600; ++i)
        unbuilt.AddMonitor(nullptr, i);
    unbuilt.UpdateResolutions(widths.data(), heights.data(), 600, 700);
    unbuilt.CheckMonitor(-1, true);
    unbuilt.CheckTS(100000, true);
    EXPECT_EQ(unbuilt.m_monitors.size(), 500u);
}

}  // namespace
