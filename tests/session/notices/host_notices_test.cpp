// The host's notices fed to the dispatcher: message boxes (126) with strings read only
// inside the packet, on-the-fly items (127) and their store, the idle warning (128),
// permissions (601-607), redirects (120) and pointer moves (111).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "notice_fixture.h"
#include "support/gui_loop.h"

namespace {

using namespace session_test;
using Strings = std::vector<std::string>;

// The title every expected message-box record carries; MsgBoxPacket writes no title field, so none
// of it comes from the packet.
const std::string kTitle = "[Connection Alert]";

// Each case feeds one packet 126 and expects at most one Notification line: 3 and the id for a
// close, 1 and the text for text only, or 2 with the button count and each value:label pair. The
// count reaches the last non-zero value, so 5, 0, 7, 0 gives 3.
TEST_F(NoticeTest, MessageBoxesBecomeNotificationRecords)
{
    // Two UTF-16LE units, 4 bytes. The fixed part is an 8-byte packet header plus 40 bytes of id,
    // text length and four value/length pairs, so the strings start at byte 48 and a 47-byte
    // packet is one byte short.
    const std::string hi = Utf16Bytes("Hi");
    struct Case {
        const char* name;
        std::string packet;
        std::string expected;  // "" : nothing is sent
    } cases[] = {
        {"text length 0 closes, whatever follows", MsgBoxPacket(9, 0, {1, 2, 0, 0}, {2, 0, 0, 0}, hi + hi),
         "Notification 3 9"},
        {"values 5, 0, 7, 0: three buttons, the fourth empty",
         MsgBoxPacket(4, 4, {5, 0, 7, 0}, {2, 2, 2, 2}, hi + Utf16Bytes("ABCD")),
         "Notification 2 4 " + kTitle + " [Hi] 3 5:A 0:B 7:C 0:"},
        {"all values 0: text only", MsgBoxPacket(4, 4, {0, 0, 0, 0}, {2, 0, 0, 0}, hi + Utf16Bytes("A")),
         "Notification 1 4 " + kTitle + " [Hi]"},
        {"a text of 5 bytes: two units, the next string at 53",
         MsgBoxPacket(1, 5, {1, 0, 0, 0}, {2, 0, 0, 0}, hi + "X" + Utf16Bytes("Q")),
         "Notification 2 1 " + kTitle + " [Hi] 1 1:Q 0: 0: 0:"},
        {"a zero unit ends a string early", MsgBoxPacket(1, 6, {3, 0, 0, 0}, {4, 0, 0, 0}, hi + std::string(2, '\0') + Utf16Bytes("OK")),
         "Notification 2 1 " + kTitle + " [Hi] 1 3:OK 0: 0: 0:"},
        {"a text running past the end is cut there; the labels after it are empty",
         MsgBoxPacket(2, 0xFFFFFFFF, {1, 2, 0, 0}, {2, 2, 0, 0}, hi + "!"),
         "Notification 2 2 " + kTitle + " [Hi] 2 1: 2: 0: 0:"},
        {"a label running past the end is cut, the next one starts beyond it",
         MsgBoxPacket(2, 4, {1, 2, 3, 4}, {2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, hi + Utf16Bytes("ABC")),
         "Notification 2 2 " + kTitle + " [Hi] 4 1:A 2:BC 3: 4:"},
        {"47 bytes are dropped", PacketOf(kPacketRCMSGBOX, std::string(39, '\1')), ""},
    };
    // All cases share one task. Take clears the records, so each case sees only its own line, and
    // the session has to survive every case, the dropped one included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed(c.packet);
        EXPECT_EQ(Take({"Notification"}), c.expected.empty() ? Strings{} : Strings{c.expected});
        EXPECT_TRUE(task->IsSessionOk());
    }
}

// The listener takes nothing: the record goes with the message (LeakSanitizer checks).
TEST_F(NoticeTest, ARefusedNoticeIsFreedWithItsMessage)
{
    // With no active listener, neither notice below may leave a record, even after the count is
    // back to 1 before Take reads.
    controller.m_activeCount = 0;
    // The 4-byte text is "Hi" and the 2-byte label is "A".
    Feed(MsgBoxPacket(3, 4, {1, 0, 0, 0}, {2, 0, 0, 0}, Utf16Bytes("HiA")));
    Feed(PacketOf(kPacketIDDLEIMMINENT, U32(30)));
    controller.m_activeCount = 1;
    EXPECT_EQ(Take({"Notification", "IddleImminent"}), Strings{});
    EXPECT_TRUE(task->IsSessionOk());
}

TEST_F(NoticeTest, IdleWarningsPermissionsRedirectsAndMoves)
{
    Feed(PacketOf(kPacketIDDLEIMMINENT, U32(30)));
    // A 3-byte body is too short for the 4-byte seconds field. It gives no record and also no
    // protocol error, which the end of the test checks.
    Feed(PacketOf(kPacketIDDLEIMMINENT, std::string(3, '\7')));
    // Seven types with empty bodies. Each gives Permission and SetPermission with its index
    // counted from the first type, 0 to 6.
    for (DWORD type = kPacketPERMISSION_FIRST; type <= kPacketPERMISSION_LAST; ++type)
        Feed(PacketOf(type, ""));
    // An 8-byte body of two 32-bit values is accepted; the 7-byte body in the next test ends the
    // session.
    Feed(PacketOf(kPacketMOUSEMOVE, U32(1) + U32(2)));
    // Length 6 covers "http:" and its zero byte. The "more" after the declared area raises no
    // protocol error.
    Feed(PacketOf(kPacketREDIRECT, U32(6) + std::string("http:\0more", 10)));
    EXPECT_EQ(Take({"IddleImminent", "Permission"}),
              Strings({"IddleImminent 30", "Permission 0", "Permission 1", "Permission 2", "Permission 3",
                       "Permission 4", "Permission 5", "Permission 6"}));
    EXPECT_EQ(toolbar.Calls(), Strings({"SetPermission 0", "SetPermission 1", "SetPermission 2", "SetPermission 3",
                                        "SetPermission 4", "SetPermission 5", "SetPermission 6"}));
    EXPECT_TRUE(task->IsSessionOk());
    EXPECT_FALSE(ProtocolError());
}

// Each case runs on a fresh task with no toolbar, so one ended session never carries into the
// next. All of these count as malformed: n = 0, a length with no zero byte inside it, n = 9 with 3
// bytes left, and bodies of 3 and 7 bytes.
TEST(HostNotices, MalformedRedirectsAndMovesEndTheSession)
{
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"redirect with n = 0", PacketOf(kPacketREDIRECT, U32(0) + std::string("\0", 1))},
        {"redirect without a zero byte", PacketOf(kPacketREDIRECT, U32(4) + "http")},
        {"redirect whose area runs past the packet", PacketOf(kPacketREDIRECT, U32(9) + std::string("ab\0", 3))},
        {"redirect of 11 bytes", PacketOf(kPacketREDIRECT, std::string("\0\0\0", 3))},
        {"move of 15 bytes", PacketOf(kPacketMOUSEMOVE, std::string(7, '\0'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only protocol-error log lines are kept, and at least one has to appear.
        const FreshFeed fed = FeedFreshTask(c.packet, {"WriteLog Protocol error"});
        EXPECT_FALSE(fed.sessionOk);
        EXPECT_FALSE(fed.lines.empty());
    }
}

TEST_F(NoticeTest, OnTheFlyItemsAreStoredOncePerIdAndReportedWithTheirNewState)
{
    // The label ends at the zero unit, so "junk" is never read.
    Feed(OnTheFlyPacket(1, 0, 1, Utf16Bytes("Clipboard") + std::string(2, '\0') + Utf16Bytes("junk")));
    Feed(OnTheFlyPacket(3, 1, 0, ""));
    // The same id 1 replaces the stored item instead of adding one, so the count stays 2. The odd
    // trailing byte "x" is dropped.
    Feed(OnTheFlyPacket(1, 1, 0, Utf16Bytes("Clip") + "x"));
    EXPECT_EQ(task->GetOnTheFlyHandler()->GetCount(), 2u);
    EXPECT_EQ(Take({"OnTheFly"}), Strings({"OnTheFly 1 0 1 [Clipboard]", "OnTheFly 3 1 0 []", "OnTheFly 1 1 0 [Clip]"}));

    // Reported again, in one message, in the order the ids first came, with what is
    // stored now.
    task->GetOnTheFlyHandler()->UpdateAll();
    EXPECT_EQ(Take({"OnTheFly"}), Strings({"OnTheFlyItems 2", "OnTheFly 1 1 0 [Clip]", "OnTheFly 3 1 0 []"}));
    // The toolbar's last call is for id 3 with ticked 1.
    EXPECT_EQ(toolbar.Calls().back(), "RCOnTheFlyOnUpdateItem 3 1");

    // A 15-byte body is one short of the four 32-bit fields. It is dropped with no record and the
    // session goes on.
    Feed(PacketOf(kPacketONTHEFLYITEM, std::string(15, '\1')));
    EXPECT_EQ(Take({"OnTheFly"}), Strings{});
    task->GetOnTheFlyHandler()->Reset();
    EXPECT_EQ(task->GetOnTheFlyHandler()->GetCount(), 0u);
    EXPECT_TRUE(task->IsSessionOk());
}

// The host chooses the ids: 100,000 distinct ones were all stored, each searched for
// linearly, and each reported again to a rebuilt toolbar. The ids that mean something
// and a few others are kept; the rest are dropped unreported.
TEST_F(NoticeTest, OnTheFlyItemsOfUnknownIdsAreBounded)
{
    // Ids 1000 to 1099 are unknown and unticked. They arrive first, so they could fill the
    // allowance before any known id comes.
    const DWORD unknown = 100;
    for (DWORD id = 0; id < unknown; ++id)
        Feed(OnTheFlyPacket(1000 + id, 0, 0, ""));
    // Every known id still has to be stored after the unknown ones.
    for (DWORD id = 1; id <= CRCOnTheFlyHandler::kKnownIds; ++id)
        Feed(OnTheFlyPacket(id, 1, 1, ""));
    // This holds only if kMaxUnknownIds is below 100, with the rest of the unknown ids dropped.
    const size_t kept = CRCOnTheFlyHandler::kKnownIds + CRCOnTheFlyHandler::kMaxUnknownIds;
    EXPECT_EQ(task->GetOnTheFlyHandler()->GetCount(), kept);
    EXPECT_EQ(Take({"OnTheFly"}).size(), kept) << "dropped items are not reported";
    // A kept unknown id is still refreshed.
    Feed(OnTheFlyPacket(1000, 1, 0, ""));
    // 1000, the first unknown id fed, is among those kept.
    EXPECT_EQ(Take({"OnTheFly"}), Strings{"OnTheFly 1000 1 0 []"});

    task->GetOnTheFlyHandler()->UpdateAll();
    const Strings again = Take({"OnTheFly"});
    // The OnTheFlyItems header plus one line per stored item.
    ASSERT_EQ(again.size(), kept + 1);
    EXPECT_EQ(again.front(), "OnTheFlyItems " + std::to_string(kept));
    EXPECT_TRUE(task->IsSessionOk());
}

// The session thread's Update against the GUI thread's UpdateAll: each message carries
// its own copy, so neither thread reads what the other writes (ThreadSanitizer checks),
// and the newest state of every item reaches the listener last.
TEST(HostNotices, UpdateAllOnTheGuiThreadRacesUpdateOnAnother)
{
    FakeController controller;
    CRCOnTheFlyHandler store(&controller);
    std::atomic<bool> done{false};
    // Cycles ids 1, 2, 3, setting ticked and label to i, while the main thread keeps calling
    // UpdateAll.
    std::thread session([&] {
        for (int i = 0; i < 300; ++i) {
            CRCOnTheFlyItem item;
            item.m_dwId = static_cast<DWORD>(1 + i % 3);
            item.m_dwTicked = static_cast<DWORD>(i);
            item.m_strLabel = CString(std::to_wstring(i).c_str());
            store.Update(&item);
        }
        done = true;
    });
    int rounds = 0;
    // Runs the GUI loop, calling UpdateAll once per round until the session thread is done, with
    // 60000 as the limit.
    ASSERT_TRUE(km_test::RunLoopUntil(
        [&] {
            store.UpdateAll();
            ++rounds;
            return done.load();
        },
        60000));
    session.join();
    EXPECT_EQ(store.GetCount(), 3u);
    EXPECT_GT(rounds, 0);
    const auto lastOfEach = [&] {
        Strings last(3);
        for (const std::string& line : controller.Lines({"OnTheFly "}))
            last[static_cast<size_t>(line[9] - '1')] = line;
        return last;
    };
    // The last i for each id: 297 % 3 = 0 gives id 1, 298 gives id 2 and 299 gives id 3.
    const Strings newest = {"OnTheFly 1 297 0 [297]", "OnTheFly 2 298 0 [298]", "OnTheFly 3 299 0 [299]"};
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return lastOfEach() == newest; }));
    EXPECT_EQ(lastOfEach(), newest);
}

// Characters beyond the BMP (here 20 x U+1D400, 40 units) reach the controller whole
// from every text of the host's packets: they were 40 U+FFFD each.
TEST_F(NoticeTest, CharactersBeyondTheBmpReachTheControllerWhole)
{
    // U+1D400 is a surrogate pair in UTF-16 and four bytes in UTF-8, so 20 of them make 40 units,
    // or 80 bytes.
    std::u16string units;
    std::string utf8;
    for (int i = 0; i < 20; ++i) {
        units += u"\U0001D400";
        utf8 += "\xF0\x9D\x90\x80";
    }
    const std::string bold = Utf16Units(units);
    const DWORD boldBytes = static_cast<DWORD>(bold.size());
    // The text and the first label are both the full 80 bytes, and the label lies right after the
    // text.
    Feed(MsgBoxPacket(5, boldBytes, {1, 0, 0, 0}, {boldBytes, 0, 0, 0}, bold + bold));
    Feed(OnTheFlyPacket(1, 0, 1, bold + std::string(2, '\0')));
    Feed(MonitorsPacket(false, 1, {{1, "", bold}, {2, "B"}}));
    // The user of session 7 is given as UTF-16, with length -1 taken as 40 units. State 0 shows as
    // Active.
    Feed(SessionsPacket(0, 7, {{7, bold, 0, -1, true}}));
    EXPECT_EQ(Take({"Notification", "OnTheFly", "AddMonitor", "AddTerminalServer"}),
              Strings({"Notification 2 5 " + kTitle + " [" + utf8 + "] 1 1:" + utf8 + " 0: 0: 0:",
                       "OnTheFly 1 0 1 [" + utf8 + "]", "AddMonitor [" + utf8 + "] 1", "AddMonitor [B] 2",
                       "AddTerminalServer [7 - " + utf8 + " - Active] 7"}));
    EXPECT_TRUE(task->IsSessionOk());
}

// BufferToCString reads from a byte offset for up to a unit count and returns the units it kept.
// It stops at a zero unit, so count 4 at offset 0 gives 2 units, "ab". Offset 6 with count 1 gives
// "c", and count 0 empties the old text.
TEST(HostNotices, BufferToCStringAndSetInt)
{
    char units[] = {'a', 0, 'b', 0, 0, 0, 'c', 0};
    CString out(L"old");
    EXPECT_EQ(CRCTask::BufferToCString(units, 0, out, 4), 2);
    EXPECT_EQ(Utf8(out), "ab");
    EXPECT_EQ(CRCTask::BufferToCString(units, 6, out, 1), 1);
    EXPECT_EQ(Utf8(out), "c");
    EXPECT_EQ(CRCTask::BufferToCString(units, 0, out, 0), 0);
    EXPECT_EQ(Utf8(out), "");

    unsigned char bytes[6] = {9, 9, 9, 9, 9, 9};
    // Writes the low 3 bytes of the value at offset 1, lowest first (44 33 22), and leaves the
    // other bytes at 9.
    CRCTask::SetInt(bytes, 3, 1, 0x11223344);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), std::string("\x09\x44\x33\x22\x09\x09", 6));
}

// OnConnDlgClosing returns true and asks for ShowFullScreenTip while the controller has a toolbar,
// and returns false once it has none.
TEST_F(NoticeTest, HooksOfTheController)
{
    EXPECT_TRUE(task->OnConnDlgClosing());
    EXPECT_EQ(toolbar.Calls(), Strings({"ShowFullScreenTip"}));
    controller.toolbar = nullptr;
    EXPECT_FALSE(task->OnConnDlgClosing());
    task->FullScreenModeChanged(1);
    // Without a multiplexer the answers go nowhere.
    EXPECT_EQ(task->RcMsgBoxDismissed(4, 5), 0);
    EXPECT_EQ(task->SendPOSTPONEPacket(), 0);
}

}  // namespace
