// The toolbar's contracts without a toolbar window: the settings record's defaults, the
// quick-link DWORD both ways, the display modes, what the bare input interface answers,
// the full-screen flag read on a worker while the GUI thread changes it, and the
// recording owner that the toolbar tests report to.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "recording_toolbar_output.h"
#include "session/handshake/rc_options.h"
#include "toolbar/quick_links_dword.h"
#include "toolbar/toolbar_handler_input.h"
#include "toolbar/toolbar_settings_holder.h"

namespace {

using toolbar_test::RecordingToolbarOutput;
using S = V2ORToolbarSettings;

TEST(ToolbarSettings, Defaults)
{
    // Member pointers let one loop check all 27 flags; the index in the message points back to the
    // table entry.
    const S settings;
    struct Flag {
        bool S::*field;
        bool value;
    };
    const Flag flags[] = {
        {&S::m_bQLConnectDrives, false}, {&S::m_bQLSyncClipboard, false}, {&S::m_bQLBlankScreen, false},
        {&S::m_bQLLockKeyboard, false},  {&S::m_bQLConnectPrinter, false}, {&S::m_bQLNetwork, false},
        {&S::m_bQLWhiteboard, false},    {&S::m_bQLChat, false},           {&S::m_bQLLaserPointer, false},
        {&S::m_bQLSound, false},         {&S::m_bQLCtrlAltDel, true},      {&S::m_bQLColorQuality, true},
        {&S::m_bQLResolution, false},    {&S::m_bQLFullScreen, false},     {&S::m_bQLView, false},
        {&S::m_bQLMagnify, false},       {&S::m_bQLMonitors, true},        {&S::m_bQLTerminalServer, false},
        {&S::m_bWhiteboard, false},      {&S::m_bChat, false},             {&S::m_bLaserPointer, false},
        {&S::m_bFullScreen, false},      {&S::m_bMagnifier, false},        {&S::m_bAutoColorQuality, true},
        {&S::m_bInactiveGrey, false},    {&S::m_bReserved4, false},        {&S::m_bAutoZoom, true},
    };
    for (size_t i = 0; i < std::size(flags); ++i)
        EXPECT_EQ(settings.*flags[i].field, flags[i].value) << "flag " << i;
    for (bool offered : settings.m_bOnTheFlyOffered)
        EXPECT_FALSE(offered);
    for (bool granted : settings.m_bPermissionGranted)
        EXPECT_FALSE(granted);
    for (bool changeable : settings.m_bOnTheFlyChangeable)
        EXPECT_FALSE(changeable);
    for (bool on : settings.m_bOnTheFlyState)
        EXPECT_FALSE(on);
    // The numeric fields' defaults; a zoom of 0 with auto zoom on is the default record the
    // commands test rebuilds from.
    EXPECT_EQ(settings.m_nNetworkSpeed, 2);
    EXPECT_EQ(settings.m_nReserved1, 80);
    EXPECT_EQ(settings.m_nReserved2, 32);
    EXPECT_EQ(settings.m_nReserved3, 0);
    EXPECT_EQ(settings.m_nZoom, 0);
}

// Bits 10, 11 and 16 are the three quick links whose flags default to true, the subject of the
// next test.
constexpr DWORD kCtrlAltDel = 1u << 10, kColorQuality = 1u << 11, kMonitors = 1u << 16;
constexpr DWORD kWhiteboard = 1u << 6, kLaserPointer = 1u << 8;
// Bits 4, 7 and 9 have no flag in the map; bits 0 to 17 are all set by kEighteenBits.
constexpr DWORD kUnmapped = 1u << 4 | 1u << 7 | 1u << 9;
constexpr DWORD kEighteenBits = 0x3FFFF;

TEST(QuickLinksDword, AFreshRecordShowsCtrlAltDelColorQualityAndMonitors)
{
    // With no options, the default record writes exactly the bits of its three true quick-link
    // flags.
    EXPECT_EQ(QuickLinksToDword(S(), nullptr), kCtrlAltDel | kColorQuality | kMonitors);
}

TEST(QuickLinksDword, EveryMappedBitSetsItsFlagAndNothingElse)
{
    S settings;
    QuickLinksFromDword(settings, kEighteenBits);
    for (const QuickLinkBit& entry : QuickLinkBits())
        EXPECT_TRUE(settings.*entry.flag) << "bit " << entry.bit;
    // These three flags have no bit, so even all eighteen bits leave them false.
    EXPECT_FALSE(settings.m_bQLConnectPrinter);
    EXPECT_FALSE(settings.m_bQLChat);
    EXPECT_FALSE(settings.m_bQLSound);

    // The flags without a bit keep what they had; the unmapped bits set nothing.
    settings.m_bQLConnectPrinter = settings.m_bQLChat = settings.m_bQLSound = true;
    // Reading sets every mapped flag from its bit, so a DWORD with only unmapped bits clears them
    // all, while the three flags without a bit keep their true value.
    QuickLinksFromDword(settings, kUnmapped);
    for (const QuickLinkBit& entry : QuickLinkBits())
        EXPECT_FALSE(settings.*entry.flag) << "bit " << entry.bit;
    EXPECT_TRUE(settings.m_bQLConnectPrinter);
    EXPECT_TRUE(settings.m_bQLChat);
    EXPECT_TRUE(settings.m_bQLSound);
}

TEST(QuickLinksDword, WrittenBitsFollowTheSessionsSupport)
{
    struct Case {
        int drawMode;
        int laserPointer;
        DWORD expected;
    };
    // Bits 1-3, 5, 10-17 always; 6 and 8 with the support; 0, 4, 7 and 9 never.
    constexpr DWORD always = 0x3FC2E;
    const Case cases[] = {
        {1, 1, always | kWhiteboard | kLaserPointer},
        {1, 0, always | kWhiteboard},
        {0, 1, always | kLaserPointer},
        {0, 0, always},
    };
    S settings;
    // All mapped flags are on, so only the options decide whether bits 6 and 8 are written.
    QuickLinksFromDword(settings, kEighteenBits);
    for (const Case& c : cases) {
        _tagRCDORAVIVOPTIONS options;
        options.DRAWMODE = c.drawMode;
        options.LASERPOINTER = c.laserPointer;
        // DRAWMODE decides the whiteboard bit 6 and LASERPOINTER the laser-pointer bit 8,
        // independently of each other.
        EXPECT_EQ(QuickLinksToDword(settings, &options), c.expected) << c.drawMode << c.laserPointer;
        // What was written reads back to the same flags.
        S copy;
        // Round trip: a fresh record read from the written value writes the same value under the
        // same options.
        QuickLinksFromDword(copy, c.expected);
        EXPECT_EQ(QuickLinksToDword(copy, &options), c.expected);
    }
    // Null options write neither bit 6 nor bit 8, the same as both kinds of support off.
    EXPECT_EQ(QuickLinksToDword(settings, nullptr), always);
}

TEST(ToolbarInput, DisplayModesAboveTwoBuildNoWindow)
{
    using I = IToolbarHandlerInputInterface;
    const std::pair<int, I::DisplayMode> cases[] = {
        {0, I::DISPLAY_NONE}, {1, I::DISPLAY_WINDOWED}, {2, I::DISPLAY_FULLSCREEN},
        {3, I::DISPLAY_NONE}, {7, I::DISPLAY_NONE},     {-1, I::DISPLAY_NONE},
    };
    // Values outside 0 to 2, negative ones included, are cast into the enum and must come back as
    // DISPLAY_NONE.
    for (const auto& [mode, effective] : cases)
        EXPECT_EQ(I::EffectiveDisplayMode(static_cast<I::DisplayMode>(mode)), effective) << mode;
}

// The least toolbar the input interface allows: the pure operations do nothing, the
// settings record is the real holder.
class BareToolbar : public IToolbarHandlerInputInterface {
public:
    // Reads through the holder, the same path the worker thread below uses.
    bool IsInFullscreenMode() override { return settings.IsFullScreen(); }
    void SetPermission(int) override {}
    void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem*) override {}
    void CheckTS(int, bool) override {}
    void Create(void*, GtkWidget*, const _tagRCDORAVIVOPTIONS*, const CString*, DisplayMode) override {}
    void Update(bool) override {}
    bool WasCreated() override { return false; }
    V2OR::Rect ParentBoundsChanged(V2OR::Rect bounds) override { return bounds; }
    void EnableToolbar(bool) override {}
    bool IsFullscreenChangeBlocked() override { return false; }
    void UpdateResolutions(DWORD*, DWORD*, DWORD, DWORD) override {}
    void UpdateBits(DWORD*, DWORD, DWORD) override {}
    void UpdateZoom(double) override {}
    void AddTerminalServer(const wchar_t*, DWORD) override {}
    void RemoveAllTerminalServers() override {}
    void CloseAllPopups(V2ORLayoutWindow*) override {}
    const V2ORToolbarSettings* GetSettings() override { return &settings.Get(); }
    void SetSettings(const V2ORToolbarSettings& record) override { settings.Assign(record); }
    // Loads straight away from the target, so target must not be null; the loading owner calls
    // AddQuickLinksIconsFromDWORD back.
    void SetOutputTarget(IToolbarHandlerOutputInterface* target) override { target->LoadQuickLinksFromRegistry(); }
    // Writes the DWORD into the holder's record through Edit().
    void AddQuickLinksIconsFromDWORD(DWORD dword) override { QuickLinksFromDword(*settings.Edit(), dword); }
    CKMContext* GetKMContext() const override { return nullptr; }
    void SetKMContext(CKMContext*) override {}

    ToolbarSettingsHolder settings;
};

TEST(ToolbarInput, TheBareInterfaceAnswers)
{
    BareToolbar bare;
    IToolbarHandlerInputInterface& toolbar = bare;
    // These calls reach the interface's own implementations, since BareToolbar does not override
    // them.
    EXPECT_EQ(toolbar.GetShiftStatus(), 0);
    EXPECT_TRUE(toolbar.IsSlideOrFloatAFrontWindow());
    // Any index, 0xFFFF included, answers 0, and AddMonitor leaves nothing behind: index 0 still
    // answers 0 after a monitor is added and checked.
    for (unsigned short index : {0, 1, 0xFFFF}) {
        EXPECT_EQ(toolbar.GetMonitorIDAt(index), 0);
        EXPECT_EQ(toolbar.GetSessionIDAt(index), 0u);
    }
    toolbar.AddMonitor(L"Monitor 1", 7);
    toolbar.CheckMonitor(0, true);
    EXPECT_EQ(toolbar.GetMonitorIDAt(0), 0);

    // What the session sees of it.
    ISessionToolbar& session = bare;
    // The session view's operations are called with no toolbar behind them; the default record
    // keeps full screen off.
    EXPECT_FALSE(session.ShowFullScreenTip());
    session.Init(nullptr, true, true, false, false, false);
    session.EnableAdvanced(true);
    session.RemoveChat();
    session.Disable();
    EXPECT_FALSE(session.IsInFullscreenMode());
}

// The session's threads read the full-screen flag while the GUI thread switches it, by
// command (Edit) and by a whole record (SetSettings); each change reaches the reader.
TEST(ToolbarInput, FullScreenIsReadOnAWorkerWhileTheGuiThreadSwitchesIt)
{
    BareToolbar bare;
    ISessionToolbar* session = &bare;
    std::atomic<bool> stop{false};
    // seen starts at -1, so a check can pass only after the reader has stored a real read.
    std::atomic<int> seen{-1};
    std::thread reader([&] {
        while (!stop.load())
            seen.store(session->IsInFullscreenMode() ? 1 : 0);
    });
    // Waits up to five seconds for the reader to see the value just written; yield keeps the wait
    // from starving the reader.
    const auto reaches = [&](bool on) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.load() != (on ? 1 : 0) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        return seen.load() == (on ? 1 : 0);
    };
    bool allReached = true;
    // Rounds alternate on and off, and round % 4 < 2 picks Edit for rounds 0 and 1 and a whole
    // record for rounds 2 and 3, so each path writes both values. The loop stops at the first
    // value that never arrives.
    for (int round = 0; round < 100 && allReached; ++round) {
        const bool on = round % 2 == 0;
        if (round % 4 < 2) {
            bare.settings.Edit()->m_bFullScreen = on;
        } else {
            V2ORToolbarSettings record = bare.settings.Get();
            record.m_bFullScreen = on;
            bare.SetSettings(record);
        }
        allReached = reaches(on);
    }
    // The flag is raised before join; otherwise the reader's loop would never end.
    stop = true;
    reader.join();
    EXPECT_TRUE(allReached);
}

TEST(RecordingToolbarOutput, RecordsCallsAnswersAndKeepsTheQuickLinksCookie)
{
    RecordingToolbarOutput output;
    BareToolbar toolbar;
    output.toolbar = &toolbar;
    output.colorQuality = 3;
    output.disconnected = true;
    IToolbarHandlerOutputInterface& owner = output;

    // The first load finds nothing stored, so the default quick links stay.
    toolbar.SetOutputTarget(&owner);  // nothing stored yet: the defaults stay
    EXPECT_TRUE(toolbar.settings.Get().m_bQLCtrlAltDel);
    // Once bit 13 alone is stored, a load sets full screen and clears Ctrl-Alt-Del, because every
    // mapped flag is taken from the DWORD.
    owner.SaveQuickLinksToRegistry(1u << 13);
    toolbar.SetOutputTarget(&owner);
    EXPECT_TRUE(toolbar.settings.Get().m_bQLFullScreen);
    EXPECT_FALSE(toolbar.settings.Get().m_bQLCtrlAltDel);

    owner.ChangeZoom(150);
    owner.ResolutionChanged(1024, 768);
    owner.OnMonitorChange(-3);
    // A non-ASCII character is recorded as UTF-8 bytes.
    owner.OnSendChatMessage(CString(L"h\u00e9"));
    EXPECT_EQ(owner.GetColorQuality(), 3);
    EXPECT_TRUE(owner.IsDisconnectedState());
    // A call from another thread is recorded with the OFF-GUI-THREAD mark.
    std::thread([&] { owner.FullScreenON(); }).join();
    // Every call is recorded, queries and loads included, in the order made.
    EXPECT_EQ(output.Calls(), (std::vector<std::string>{
                                  "LoadQuickLinksFromRegistry", "SaveQuickLinksToRegistry 0x2000",
                                  "LoadQuickLinksFromRegistry", "ChangeZoom 150", "ResolutionChanged 1024 768",
                                  "OnMonitorChange -3", "OnSendChatMessage h\xc3\xa9", "GetColorQuality",
                                  "IsDisconnectedState", "FullScreenON OFF-GUI-THREAD"}));
}

}  // namespace
