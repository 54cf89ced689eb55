// The host's monitor lists (113, 125) against one saved copy, and its terminal-session
// list (110) with the entry texts and the check marks that reach the toolbar on the GUI
// thread after their entries; floods of lists and items from the session thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "notice_fixture.h"
#include "support/gui_loop.h"
#include "toolkit_test_support.h"

namespace {

using namespace session_test;
using Strings = std::vector<std::string>;

const Strings kMonitorLines = {"RemoveMonitors", "AddMonitor", "CheckMonitor"};

TEST_F(NoticeTest, AnEmptyMonitorListEmptiesTheToolbarOnce)
{
    Feed(MonitorsPacket(false, 0, {}));
    EXPECT_EQ(Take(kMonitorLines), Strings({"RemoveMonitors"}));
    Feed(MonitorsPacket(false, 0, {}));
    EXPECT_EQ(Take(kMonitorLines), Strings{});
    EXPECT_TRUE(task->IsSessionOk());
}

TEST_F(NoticeTest, ARepeatedListOnlyMovesTheCheckMark)
{
    const std::vector<Monitor> two = {{1, "Left"}, {2, "Right"}};
    Feed(MonitorsPacket(false, 2, two));
    EXPECT_EQ(Take(kMonitorLines), Strings({"RemoveMonitors", "AddMonitor [Left] 1", "CheckMonitor 0 0",
                                            "AddMonitor [Right] 2", "CheckMonitor 1 1"}));
    Feed(MonitorsPacket(false, 1, two));
    EXPECT_EQ(Take(kMonitorLines), Strings({"CheckMonitor 0 1", "CheckMonitor 1 0"}));
    Feed(MonitorsPacket(false, 1, two));
    EXPECT_EQ(Take(kMonitorLines), Strings{});

    // The 64-bit list of the same monitors compares against the same copy.
    Feed(MonitorsPacket(true, 1, two));
    EXPECT_EQ(Take(kMonitorLines), Strings{});
    // One name differs: the list is built again.
    Feed(MonitorsPacket(true, 1, {{1, "Left"}, {2, "Rigth"}}));
    EXPECT_EQ(Take(kMonitorLines), Strings({"RemoveMonitors", "AddMonitor [Left] 1", "CheckMonitor 0 1",
                                            "AddMonitor [Rigth] 2", "CheckMonitor 1 0"}));
    EXPECT_TRUE(task->IsSessionOk());
}

TEST_F(NoticeTest, NegativeMonitorIdsWidenWithTheirSign)
{
    Feed(MonitorsPacket(false, -2, {{-2, "Minus"}, {0x7FFFFFFF, "Max"}}));
    EXPECT_EQ(Take(kMonitorLines), Strings({"RemoveMonitors", "AddMonitor [Minus] -2", "CheckMonitor 0 1",
                                            "AddMonitor [Max] 2147483647", "CheckMonitor 1 0"}));
    Feed(MonitorsPacket(true, -2, {{-2, "Minus"}, {0x7FFFFFFF, "Max"}}));
    EXPECT_EQ(Take(kMonitorLines), Strings{});
    // A 64-bit id whose low half matches is another monitor to a 125 ...
    Feed(MonitorsPacket(true, -2, {{0xFFFFFFFELL, "Minus"}, {0x7FFFFFFF, "Max"}}));
    EXPECT_EQ(Take(kMonitorLines).front(), "RemoveMonitors");
    // ... but the same one to a 113, which compares the 32-bit ids.
    Feed(MonitorsPacket(false, 0x7FFFFFFF, {{-2, "Minus"}, {0x7FFFFFFF, "Max"}}));
    EXPECT_EQ(Take(kMonitorLines), Strings({"CheckMonitor 0 0", "CheckMonitor 1 1"}));
}

TEST(HostLists, MonitorListsThatDoNotFitAreRefusedBeforeAnyMessage)
{
    const std::vector<Monitor> one = {{1, "One"}};
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"113 shorter than its header", PacketOf(kPacketMONITORS, U32(0))},
        {"125 shorter than its header", PacketOf(kPacketMONITORS_EX, U64(0) + U32(0))},
        {"a count that needs more bytes than sent", MonitorsPacket(false, 1, one, 2)},
        {"count 0x20000000: x 264 wraps to 0 in 32 bits", MonitorsPacket(false, 1, one, 0x20000000)},
        {"257 monitors", MonitorsPacket(true, 1, std::vector<Monitor>(257, Monitor{1, "Same"}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FreshFeed fed = FeedFreshTask(c.packet, kMonitorLines);
        EXPECT_FALSE(fed.sessionOk);
        EXPECT_EQ(fed.lines, Strings{});
    }
}

TEST_F(NoticeTest, TerminalSessionEntriesAndTheirCheckMarks)
{
    Feed(SessionsPacket(5, 7, {{5, "alice", 0}, {7, "bob", 4}, {9, "", 7}, {11, "\\", 5}, {12, "carol", 1, 0}}));
    EXPECT_EQ(Take({"RemoveAllTerminalServers", "AddTerminalServer"}),
              Strings({"RemoveAllTerminalServers", "AddTerminalServer [5 -  Physical Console - alice - Active] 5",
                       "AddTerminalServer [7 - bob - Disconnected] 7",
                       "AddTerminalServer [9 - No user logged on - Unknown] 9",
                       "AddTerminalServer [11 - No user logged on - Idle] 11",
                       "AddTerminalServer [12 - No user logged on - Connected] 12"}));
    // The check marks reach the toolbar on the GUI thread, after their entries.
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return toolbar.Calls().size() == 5; }));
    EXPECT_EQ(toolbar.Calls(), Strings({"CheckTS 0 0", "CheckTS 1 1", "CheckTS 2 0", "CheckTS 3 0", "CheckTS 4 0"}));
    EXPECT_TRUE(task->IsSessionOk());
}

TEST_F(NoticeTest, ANameOf64UnitsRefusesTheListAfterTheEntriesBeforeIt)
{
    Feed(SessionsPacket(0, 1, {{1, "ann", 0}, {2, "ben", 0, 64}, {3, "cy", 0}}));
    EXPECT_EQ(Take({"RemoveAllTerminalServers", "AddTerminalServer"}),
              Strings({"RemoveAllTerminalServers", "AddTerminalServer [1 - ann - Active] 1"}));
    EXPECT_FALSE(task->IsSessionOk());
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return !toolbar.Calls().empty(); }));
    EXPECT_EQ(toolbar.Calls(), Strings({"CheckTS 0 1"}));
}

TEST(HostLists, SessionListsThatDoNotFitAreRefusedAfterTheListIsEmptied)
{
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"shorter than its header", PacketOf(kPacketWTSINFO, U32(0) + U32(0))},
        {"a count that needs more bytes than sent", SessionsPacket(0, 0, {{1, "a", 0}}, 2)},
        {"count 0x40000000: x 268 wraps to 0 in 32 bits", SessionsPacket(0, 0, {{1, "a", 0}}, 0x40000000)},
        {"4097 sessions", SessionsPacket(0, 0, std::vector<TerminalSession>(4097, TerminalSession{1, "a", 0}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FreshFeed fed = FeedFreshTask(c.packet, {"RemoveAllTerminalServers", "AddTerminalServer"});
        EXPECT_FALSE(fed.sessionOk);
        EXPECT_EQ(fed.lines, Strings({"RemoveAllTerminalServers"}));
    }
}

// The longest list a host may send, 4,096 sessions, reaches the GUI thread as no more
// entries and check marks than a toolbar keeps (it took a message and a check mark for
// each entry, and the debug log their lines), with one log line for the cut.
TEST_F(NoticeTest, ASessionListLongerThanAToolbarKeepsReachesTheGuiThreadCutToItsBound)
{
    toolkit_test::LogHome home;
    constexpr size_t kBound = ISessionToolbar::kMaxListItems;
    std::vector<TerminalSession> sessions;
    for (DWORD id = 1; id <= 4096; ++id)
        sessions.push_back({id, "u" + std::to_string(id), 0});
    Feed(SessionsPacket(0, static_cast<DWORD>(kBound), sessions));
    EXPECT_TRUE(task->IsSessionOk());

    const Strings lines = controller.Lines();
    ASSERT_EQ(lines.size(), 1 + kBound);
    EXPECT_EQ(lines.front(), "RemoveAllTerminalServers");
    EXPECT_EQ(lines.back(), "AddTerminalServer [500 - u500 - Active] 500");
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return toolbar.Calls().size() >= kBound; }));
    km_test::RunLoopFor(10);  // what may come behind
    const Strings checks = toolbar.Calls();
    ASSERT_EQ(checks.size(), kBound);
    EXPECT_EQ(checks.back(), "CheckTS 499 1");
    EXPECT_EQ(home.logCount("terminal-session list of 4096 entries cut to the first 500"), 1u);
}

// A host that sends one item and its lists again and again, faster than the GUI thread
// draws: the session thread never waits for the GUI thread (each update waited for it,
// and the host's send timed out), and the GUI thread's next turn gives the toolbar the
// newest state of each once, with one log line for the count of each (a trace line per
// update filled the log).
TEST_F(NoticeTest, FloodsFromTheSessionThreadReachTheToolbarAsTheirNewestStateOnce)
{
    toolkit_test::LogHome home;
    constexpr int kTimes = 1000;
    const std::vector<Monitor> first = {{1, "Left"}, {2, "Right"}}, second = {{1, "Left"}, {3, "Other"}};
    std::string frame;
    for (int i = 1; i <= kTimes; ++i) {
        frame += OnTheFlyPacket(1, i % 2, 1, Utf16Bytes("x" + std::to_string(i)));
        frame += MonitorsPacket(false, i % 3 + 1, i % 2 ? first : second);
        frame += SessionsPacket(0, 1, {{1, "ann", 0}, {static_cast<DWORD>(i + 1), "bob", 4}});
    }
    // The session thread, while the GUI thread's loop does not turn.
    std::promise<void> fed;
    std::thread session([&] {
        task->ReceivedData(kVChannelTagRCTL, frame.data(), static_cast<DWORD>(frame.size()));
        fed.set_value();
    });
    std::future<void> done = fed.get_future();
    const bool tookAll = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(tookAll) << "the session thread waited for the GUI thread";
    if (!tookAll)
        km_test::RunLoopUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              600000);
    session.join();
    EXPECT_TRUE(task->IsSessionOk());

    const auto delivered = [&] {
        return controller.Has("OnTheFly 1 0 1 [x1000]") &&
               controller.Has("AddTerminalServer [1001 - bob - Disconnected] 1001");
    };
    ASSERT_TRUE(km_test::RunLoopUntil(delivered));
    EXPECT_EQ(controller.Lines({"OnTheFly"}), Strings({"OnTheFly 1 0 1 [x1000]"}));
    EXPECT_EQ(controller.Lines(kMonitorLines), Strings({"RemoveMonitors", "AddMonitor [Left] 1", "CheckMonitor 0 0",
                                                        "AddMonitor [Other] 3", "CheckMonitor 1 0"}));
    EXPECT_EQ(controller.Lines({"RemoveAllTerminalServers", "AddTerminalServer"}),
              Strings({"RemoveAllTerminalServers", "AddTerminalServer [1 - ann - Active] 1",
                       "AddTerminalServer [1001 - bob - Disconnected] 1001"}));
    EXPECT_EQ(toolbar.Calls(), Strings({"RCOnTheFlyOnUpdateItem 1 0", "CheckTS 0 1", "CheckTS 1 0"}));
    EXPECT_EQ(home.logCount("1000 on-the-fly updates since the last turn"), 1u);
    EXPECT_EQ(home.logCount("1000 monitor lists since the last turn"), 1u);
    EXPECT_EQ(home.logCount("1000 terminal-session lists since the last turn"), 1u);
}

}  // namespace
