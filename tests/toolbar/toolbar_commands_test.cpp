// The toolbar's commands: (id, event, a) rows against the settings record and the owner's
// calls, each on a fresh windowed toolbar; the same rows while the toolbar is disabled;
// a quick link ticked; the monitor toggle; the end-of-session question, answered and left
// open while the handler goes.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "support/gui_loop.h"
#include "toolbar_handler_fixture.h"
#include "window_test_support.h"

namespace {

using namespace toolbar_test;
using km_test::RunLoopUntil;
using toolkit_test::ShownQuestionBox;

struct CommandCase {
    const char* label;
    std::function<void()> setup;
    unsigned id, event;
    unsigned long a;
    Lines calls;                   // what the owner hears, queries and saves left out
    std::function<void()> check;  // the record and the windows after it
    // The value ControlEventHandler must return; only the "network slow released" row expects 1.
    int answer = 0;
};

// One row of the command table: the handler gets id, event and a, and the row expects the owner's
// commands in calls, then runs check. setup runs on the freshly rebuilt toolbar, before the
// owner's record is cleared, so its own calls are not counted.
class ToolbarCommandsTest : public ToolbarHandlerTest {
protected:
    // Forwards to the handler's entry point; the rows pass at most three arguments, so b stays 0
    // in this file.
    int event(unsigned id, unsigned ev, unsigned long a = 0, unsigned long b = 0)
    {
        return handler.ControlEventHandler(id, ev, a, b);
    }
    // The owner's commands: the calls less its questions and the quick links saved.
    Lines commands()
    {
        // rfind(prefix, 0) == 0 is a prefix test, so "GetColorQuality", "IsDisconnectedState" and
        // "SaveQuickLinksToRegistry 0x…" are dropped while every other call is kept in order.
        Lines found;
        for (const std::string& call : owner.Calls())
            if (call.rfind("Get", 0) != 0 && call.rfind("Is", 0) != 0 && call.rfind("SaveQuickLinks", 0) != 0)
                found.push_back(call);
        return found;
    }
    void withResolutions()
    {
        // Two resolutions, 800x600 and 1024x768, so the rows for ids 1157 and 1158 can expect the
        // first and the second pair.
        DWORD widths[] = {800, 1024}, heights[] = {600, 768};
        handler.UpdateResolutions(widths, heights, 2, 0);
    }
    // A reference into the handler's live record, so a check made after an event sees what the
    // event changed.
    const V2ORToolbarSettings& record() { return *handler.GetSettings(); }
    // A fresh toolbar from the default record, the owner's record cleared.
    void rebuild()
    {
        // The settings are reset before create, so every row's toolbar is built from the default
        // record and not from what the previous row left. The owner is cleared last so the build's
        // own calls never reach a row's expected list.
        handler.CleanUp();
        handler.SetSettings(V2ORToolbarSettings());
        create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
        owner.record.Clear();
    }

    std::vector<CommandCase> cases()
    {
        // zoomAt returns a setup closure; zoom and autoZoom are captured by value because the
        // outer lambda's parameters are gone when the row runs.
        const auto zoomAt = [this](int zoom, bool autoZoom = false) {
            return [this, zoom, autoZoom] {
                edit([&](V2ORToolbarSettings& s) {
                    s.m_nZoom = zoom;
                    s.m_bAutoZoom = autoZoom;
                });
            };
        };
        // The same pattern for checks: a closure that compares the record's zoom when the row is
        // checked.
        const auto zoomIs = [this](int zoom) { return [this, zoom] { EXPECT_EQ(record().m_nZoom, zoom); }; };
        const auto nothing = [] {};
        // The zoom rows pin the ends: 135 at 200 and 136 at 20 still report the same number, and
        // from 0 either id lands on 20. Combo 50 with 150 turns scale-to-fit off before changing
        // the zoom, while 5000 changes nothing. Release events (126 and 43 with event 1) call
        // nothing; 43 released returns 1 and leaves the network speed at its default of 2.
        return {
            {"magnify at 100", zoomAt(100), E::Magnify, 0, 0, {}, [this] { EXPECT_FALSE(record().m_bMagnifier); }},
            {"magnify at 90", zoomAt(90), E::Magnify, 0, 0, {"MagnifierON"},
             [this] { EXPECT_TRUE(record().m_bMagnifier); }},
            {"zoom +10 at 200", zoomAt(200), 135, 2, 0, {"ChangeZoom 200"}, zoomIs(200)},
            {"zoom -10 at 20", zoomAt(20), 136, 2, 0, {"ChangeZoom 20"}, zoomIs(20)},
            {"zoom +10 from 0", zoomAt(0), 135, 2, 0, {"ChangeZoom 20"}, zoomIs(20)},
            {"zoom -10 from 0", zoomAt(0), 136, 2, 0, {"ChangeZoom 20"},
             [this] {
                 // The "-10 from 0" row also checks the zoom text the toolbar shows, not only the
                 // record.
                 EXPECT_EQ(record().m_nZoom, 20);
                 EXPECT_EQ(zoomShown(), L"20%");
             }},
            {"150% under scale to fit", zoomAt(80, true), 50, 8, 150, {"AutoZoomOFF", "ChangeZoom 150"},
             [this] {
                 EXPECT_FALSE(record().m_bAutoZoom);
                 EXPECT_EQ(record().m_nZoom, 150);
             }},
            {"a combo number it does not list", zoomAt(80, true), 50, 8, 5000, {}, zoomIs(80)},
            {"actual size", zoomAt(80, true), 134, 0, 0, {"ChangeZoom 100"},
             [this] {
                 EXPECT_FALSE(record().m_bAutoZoom);
                 EXPECT_EQ(zoomShown(), L"100%");
             }},
            {"scale to fit", zoomAt(80), 133, 0, 0, {"AutoZoomON"}, [this] { EXPECT_TRUE(record().m_bAutoZoom); }},
            {"resolution 1157", [this] { withResolutions(); }, 1157, 0, 0, {"ResolutionChanged 800 600"}, nothing},
            {"resolution 1158", [this] { withResolutions(); }, 1158, 0, 0, {"ResolutionChanged 1024 768"}, nothing},
            {"resolution 1159", [this] { withResolutions(); }, 1159, 0, 0, {"MatchResolution"},
             [this] { EXPECT_EQ(handler.m_dwResSelected, 0u); }},
            {"colour 126", nothing, 126, 0, 0, {"SetColorQuality 4"},
             [this] { EXPECT_FALSE(record().m_bAutoColorQuality); }},
            {"colour 127", nothing, 127, 0, 0, {"SetColorQuality 1"}, nothing},
            {"colour 128", nothing, 128, 0, 0, {"SetColorQuality 3"}, nothing},
            {"colour 129", nothing, 129, 0, 0, {"SetColorQuality 2"}, nothing},
            {"colour 126 released", nothing, 126, 1, 0, {}, [this] { EXPECT_TRUE(record().m_bAutoColorQuality); }},
            {"automatic colour", [this] { edit([](V2ORToolbarSettings& s) { s.m_bAutoColorQuality = false; }); }, 130,
             0, 0, {"AutoColorQualityON"}, [this] { EXPECT_TRUE(record().m_bAutoColorQuality); }},
            {"inactive grey", nothing, 132, 0, 0, {"SetInactiveGreyState 1"},
             [this] { EXPECT_TRUE(record().m_bInactiveGrey); }},
            {"network slow", nothing, 43, 0, 0, {"OnNetworkSlow"}, [this] { EXPECT_EQ(record().m_nNetworkSpeed, 0); }},
            {"network fast", nothing, 44, 0, 0, {"OnNetworkFast"}, [this] { EXPECT_EQ(record().m_nNetworkSpeed, 1); }},
            {"network slow released", nothing, 43, 1, 0, {}, [this] { EXPECT_EQ(record().m_nNetworkSpeed, 2); }, 1},
            {"clipboard ticked", nothing, E::SyncClipboard, 0, 0, {"SyncClipboardTicked"},
             [this] { EXPECT_TRUE(record().m_bOnTheFlyState[0]); }},
            {"lock keyboard cleared",
             [this] { edit([](V2ORToolbarSettings& s) { s.m_bOnTheFlyState[2] = true; }); }, E::LockKeyboard, 1, 0,
             {"LockKeyboardCleared"}, [this] { EXPECT_FALSE(record().m_bOnTheFlyState[2]); }},
            {"laser pointer", nothing, E::LaserPointer, 0, 0, {"LaserPointerON"},
             [this] { EXPECT_TRUE(record().m_bLaserPointer); }},
            {"Ctrl-Alt-Del", nothing, E::CtrlAltDel, 2, 0, {"CtrlAltDelClicked"}, nothing},
            {"help", nothing, E::Help, 2, 0, {"UIHelpRequested"}, nothing},
            {"full screen", nothing, E::FullScreen, 0, 0, {"FullScreenON"},
             [this] { EXPECT_TRUE(handler.IsInFullscreenMode()); }},
            {"double click on the name", nothing, E::ComputerName, 22, 0, {"FullScreenON"}, nothing},
            {"sharing", nothing, 26, 2, 0, {"SharingClicked"}, nothing},
            {"chat", nothing, 24, 0, 0, {}, nothing},
            {"focus", nothing, 118, 27, 0, {}, nothing},
            {"a sub-menu entry", nothing, 1658, 0, 0, {}, nothing},
            {"monitor item without monitors", nothing, 155, 0, 0, {},
             [this] { EXPECT_EQ(handler.m_nSelectedMonitor, 0); }},
        };
    }
};

TEST_F(ToolbarCommandsTest, EachRowChangesTheRecordAndTellsTheOwner)
{
    // Each row gets its own rebuilt toolbar, so no row depends on the order of the table.
    for (const CommandCase& c : cases()) {
        SCOPED_TRACE(c.label);
        rebuild();
        c.setup();
        owner.record.Clear();
        // Only a, the third argument, comes from the row; b is always 0.
        EXPECT_EQ(event(c.id, c.event, c.a), c.answer);
        EXPECT_EQ(commands(), c.calls);
        c.check();
    }
}

// While the end-of-session question holds the toolbar, no row does anything.
TEST_F(ToolbarCommandsTest, NothingHappensWhileDisabled)
{
    for (const CommandCase& c : cases()) {
        SCOPED_TRACE(c.label);
        rebuild();
        c.setup();
        // A copy taken after setup, so each row compares against its own starting record.
        const V2ORToolbarSettings before = record();
        owner.record.Clear();
        // Disabled by setting the flag directly, without opening the end-of-session question.
        handler.m_bEnabled = false;
        // Every row must answer 0 here, including the one that answers 1 when enabled.
        EXPECT_EQ(event(c.id, c.event, c.a), 0);
        // owner.Calls() rather than commands(): not even a query may reach the owner while
        // disabled.
        EXPECT_TRUE(owner.Calls().empty());
        EXPECT_EQ(record().m_nZoom, before.m_nZoom);
        EXPECT_EQ(record().m_bAutoZoom, before.m_bAutoZoom);
        EXPECT_EQ(record().m_bMagnifier, before.m_bMagnifier);
        EXPECT_EQ(record().m_nNetworkSpeed, before.m_nNetworkSpeed);
        EXPECT_EQ(record().m_bFullScreen, before.m_bFullScreen);
        // Re-enabled so the next row runs on an enabled handler.
        handler.m_bEnabled = true;
    }
}

// The magnify icon pushed at full size springs back; the owner hears nothing.
TEST_F(ToolbarCommandsTest, MagnifyAtFullSizeReleasesTheIcon)
{
    // The magnify quick link is on and the zoom is at 100, the case where "magnify at 100" tells
    // the owner nothing.
    edit([](V2ORToolbarSettings& s) {
        s.m_bQLMagnify = true;
        s.m_nZoom = 100;
    });
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    V2ORButton* icon = button(In::QuickLinks, E::Magnify);
    ASSERT_NE(icon, nullptr);
    owner.record.Clear();
    // The icon is pushed directly, not through ControlEventHandler.
    icon->Pushed();
    EXPECT_FALSE(icon->m_bPushed);
    // Springing back leaves the ribbon's magnify entry shown.
    EXPECT_EQ(state(In::Ribbon, E::Magnify), "shown");
    EXPECT_TRUE(commands().empty());
}

// Ticking a quick link shows its icon and saves the DWORD with its bit; clearing hides it.
TEST_F(ToolbarCommandsTest, AQuickLinkTickShowsItsIconAndSavesTheDword)
{
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    // The View quick link is off in the default record, so its icon starts as a ghost.
    ASSERT_EQ(state(In::QuickLinks, E::View), "ghost");
    owner.record.Clear();
    event(79, 0);
    EXPECT_EQ(state(In::QuickLinks, E::View), "shown");
    EXPECT_TRUE(record().m_bQLView);
    const Lines saved = calls("SaveQuickLinksToRegistry");
    ASSERT_FALSE(saved.empty());
    // Parses the hex after "0x" in the last save call; bit 14 must be set in what was written.
    EXPECT_NE(std::stoul(saved.back().substr(saved.back().find("0x")), nullptr, 16) & (1u << 14), 0u);
    // value_or(0) makes a missing stored value fail the check, and the value_or(~0u) below does
    // the same for the cleared bit.
    EXPECT_EQ(owner.storedQuickLinks.value_or(0) & (1u << 14), 1u << 14);

    // Event 1 on the same id clears the tick.
    event(79, 1);
    EXPECT_EQ(state(In::QuickLinks, E::View), "ghost");
    EXPECT_EQ(owner.storedQuickLinks.value_or(~0u) & (1u << 14), 0u);
}

// The toolbar's next-monitor icon visits every monitor in turn, whatever their number.
TEST_F(ToolbarCommandsTest, NextMonitorVisitsEachMonitor)
{
    create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    // For one to three monitors with ids 10, 11, 12, the first is selected and the icon is pressed
    // count+1 times, so the selection wraps. With three monitors: 11, 12, 10, 11; with one: 10,
    // 10.
    for (int count = 1; count <= 3; ++count) {
        handler.RemoveAllMonitors();
        for (int i = 0; i < count; ++i)
            handler.AddMonitor(L"M", 10 + i);
        handler.CheckMonitor(0, true);
        owner.record.Clear();
        for (int step = 0; step < count + 1; ++step)
            event(E::Monitors, 2);
        Lines expected;
        for (int step = 0; step < count + 1; ++step)
            expected.push_back("OnMonitorChange " + std::to_string(10 + (step + 1) % count));
        EXPECT_EQ(calls("OnMonitorChange"), expected) << count << " monitors";
    }
    // With three, the second selected gives the third.
    handler.CheckMonitor(1, true);
    owner.record.Clear();
    event(E::Monitors, 2);
    EXPECT_EQ(calls("OnMonitorChange"), (Lines{"OnMonitorChange 12"}));
    // A choice from the menu by its item id.
    owner.record.Clear();
    // Menu items start at kFirstMonitorItem, so +1 picks the monitor at index 1 (id 11) and
    // selects it.
    event(V2ORToolBarHandler::kFirstMonitorItem + 1, 0);
    EXPECT_EQ(calls("OnMonitorChange"), (Lines{"OnMonitorChange 11"}));
    EXPECT_EQ(handler.m_nSelectedMonitor, 1);
}

// ---- The end-of-session question ----

// Answers the open question and lets the loop deliver the answer.
void Answer(gint response)
{
    GtkWidget* box = ShownQuestionBox();
    // ASSERT in a void helper only returns from the helper; the calling test then goes on with its
    // own checks.
    ASSERT_NE(box, nullptr);
    gtk_dialog_response(GTK_DIALOG(box), response);
    // The box is gone once the response is handled; the extra 50 ms let the loop deliver what the
    // answer triggers.
    RunLoopUntil([] { return ShownQuestionBox() == nullptr; });
    km_test::RunLoopFor(50);
}

// Each test starts with a built windowed toolbar whose close button, pressed with event 2, has put
// the question on the screen.
class EndOfSessionTest : public ToolbarCommandsTest {
protected:
    void SetUp() override
    {
        create(IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
        ASSERT_TRUE(handler.WasCreated());
        owner.record.Clear();
        event(E::Close, 2);
        ASSERT_NE(ShownQuestionBox(), nullptr);
    }
    void TearDown() override
    {
        // A box left open would be seen by ShownQuestionBox in the next test, so it is destroyed
        // here.
        if (GtkWidget* box = ShownQuestionBox())
            gtk_widget_destroy(box);
    }
    // Held means the toolbar window is disabled and full-screen changes are blocked.
    bool held() { return !handler.m_pToolbar->IsEnabled() && handler.IsFullscreenChangeBlocked(); }
};

// An unbuilt toolbar has nothing to ask over: the close asks nothing and holds nothing.
TEST_F(ToolbarCommandsTest, CloseOnAnUnbuiltToolbarAsksNothing)
{
    // This fixture never called create, so the close has no toolbar to hold.
    event(E::Close, 2);
    EXPECT_EQ(ShownQuestionBox(), nullptr);
    EXPECT_FALSE(handler.IsFullscreenChangeBlocked());
    EXPECT_TRUE(handler.m_bEnabled);
}

TEST_F(EndOfSessionTest, WhileAskedTheToolbarIsHeld)
{
    EXPECT_TRUE(held());
    // The full-screen button, the double click and a second close do nothing.
    event(E::FullScreen, 0);
    event(E::ComputerName, 22);
    handler.OnFullscreenPushed(0, 0);
    handler.OnFullscreenReleased(0, 0);
    // The open box is kept, so the second close must show that same box and not a new one.
    GtkWidget* first = ShownQuestionBox();
    event(E::Close, 2);
    EXPECT_EQ(ShownQuestionBox(), first);
    EXPECT_TRUE(commands().empty());
    EXPECT_FALSE(handler.IsInFullscreenMode());
}

TEST_F(EndOfSessionTest, NoGivesTheToolbarBack)
{
    Answer(GTK_RESPONSE_NO);
    EXPECT_TRUE(handler.m_pToolbar->IsEnabled());
    EXPECT_FALSE(handler.IsFullscreenChangeBlocked());
    EXPECT_TRUE(commands().empty());
    // Full screen works again after the answer, which proves the hold is gone.
    event(E::FullScreen, 0);
    EXPECT_EQ(commands(), (Lines{"FullScreenON"}));
}

TEST_F(EndOfSessionTest, NoKeepsItHeldOnceDisconnected)
{
    // When the owner reports disconnected, answering no keeps the hold; the owner is asked exactly
    // once.
    owner.disconnected = true;
    Answer(GTK_RESPONSE_NO);
    EXPECT_TRUE(held());
    EXPECT_EQ(calls("IsDisconnectedState").size(), 1u);
}

TEST_F(EndOfSessionTest, YesEndsTheSessionOnce)
{
    // Yes sends CloseRC once and leaves the toolbar held; the close button loses its tooltip, and
    // another close asks nothing.
    Answer(GTK_RESPONSE_YES);
    EXPECT_EQ(commands(), (Lines{"CloseRC"}));
    EXPECT_TRUE(held());
    auto* close = dynamic_cast<V2ORControl*>(find(In::Toolbar, E::Close));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->m_pToolTip, nullptr);
    event(E::Close, 2);
    EXPECT_EQ(ShownQuestionBox(), nullptr);
}

// A handler that goes while its question is open hears no answer.
TEST_F(EndOfSessionTest, AnAnswerAfterTheHandlerWentIsDropped)
{
    // The fixture's own question is answered first, so the only open box afterwards belongs to the
    // second handler.
    Answer(GTK_RESPONSE_NO);
    auto other = std::make_unique<InspectedHandler>();
    // The second handler shares the catalogue, owner, options and host area with the first.
    other->SetKMContext(&catalogue);
    other->SetOutputTarget(&owner);
    const CString name(L"PC2");
    other->Create(nullptr, host.fixed(), &options, &name, IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    other->ControlEventHandler(E::Close, 2, 0, 0);
    ASSERT_NE(ShownQuestionBox(), nullptr);
    // The handler is destroyed while its question is open and the owner is cleared, so any call
    // recorded after the yes would come from the dropped answer.
    other.reset();
    owner.record.Clear();
    Answer(GTK_RESPONSE_YES);
    EXPECT_TRUE(owner.Calls().empty());
}

}  // namespace
