// The don't-show cookie: ids 0-31 keep their bit of the signed decimal mask across
// sessions, higher ids stay listed for the session only, and stored values read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/interactive_message_content.h"
#include "dialogs/v2or_history_window.h"
#include "notification_fixture.h"

namespace {

using dialogs_test::CloseRequest;
using dialogs_test::NotificationTest;
using dialogs_test::Text;
using Ids = std::vector<DWORD>;

class NotificationCookieTest : public NotificationTest {
protected:
    // The box of a text of that id ticked (or cleared) in its own window.
    void TickBoxOf(DWORD id)
    {
        Send(Text(id, L"tick"));
        ASSERT_TRUE(WindowOpen());
        Click(Window(), static_cast<unsigned>(Content()->m_nCheckBoxID));
        Send(CloseRequest(id));
    }
    // A copy in the history of that id, clicked.
    void ClickCopyOf(DWORD id)
    {
        Send(Text(id, L"to clear"));
        handler->VisibleNotificationHistory(true);
        ASSERT_FALSE(HistoryBoxes().empty());
        Click(handler->HistoryWindow(), HistoryBoxes().back()->m_nID);
    }
};

TEST_F(NotificationCookieTest, IdsBelow32KeepTheirBitAndHigherOnesAreNeverFolded)
{
    TickBoxOf(20);
    TickBoxOf(33);
    EXPECT_EQ(owner.CheckBoxCookie(), std::to_string(1 << 20));
    EXPECT_EQ(handler->DontShowList(), (Ids{20, 33}));

    // A new session lists {20}, where folding 33 onto bit 1 and reading bits 0-15 only
    // would list {1}.
    Make();
    EXPECT_EQ(handler->DontShowList(), Ids{20});
    Send(Text(33, L"shown again"));
    EXPECT_TRUE(WindowOpen());
    Send(CloseRequest(33));

    ClickCopyOf(20);
    EXPECT_EQ(owner.CheckBoxCookie(), "0");
    EXPECT_TRUE(handler->DontShowList().empty());
}

TEST_F(NotificationCookieTest, Id31RoundTripsThroughTheNegativeDecimal)
{
    TickBoxOf(31);
    TickBoxOf(0);
    EXPECT_EQ(owner.CheckBoxCookie(), "-2147483647");
    Make();
    EXPECT_EQ(handler->DontShowList(), (Ids{0, 31}));
}

TEST_F(NotificationCookieTest, StoredValuesReadBackAndOthersLeaveTheListEmpty)
{
    struct Case {
        const wchar_t* stored;
        Ids listed;
    };
    const Case cases[] = {
        {L"-2147483648", {31}},
        {L"65537", {0, 16}},
        {L"4294967295", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
        {L"0", {}},
        {L"", {}},
        {L"12abc", {}},
        {L"99999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.stored)));
        owner.cookies[L"RemoteControlNotificationCheckBoxes"] = c.stored;
        Make();
        EXPECT_EQ(handler->DontShowList(), c.listed);
    }
    owner.cookies.clear();
    Make();
    EXPECT_TRUE(handler->DontShowList().empty());
}

}  // namespace
