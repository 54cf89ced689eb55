// Two thousand mixed notifications through the handler with its real windows on the
// suite's X server: texts (some ticked, some withdrawn), message boxes answered, idle
// warnings and full-screen switches. The queue and the history keep their 200, retired
// windows go, the heap stops growing, check boxes numbered past 11000 still reach the
// don't-show list, and LeakSanitizer finds nothing at the end.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "dialogs/interactive_message_content.h"
#include "dialogs/v2or_history_window.h"
#include "dialogs/v2or_idle_window.h"
#include "fixed_host.h"
#include "notification_fixture.h"
#include "support/gui_loop.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_simple_container.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live heap bytes (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using dialogs_test::Box;
using dialogs_test::CloseRequest;
using dialogs_test::Text;

// The bytes the heap holds for the program now (freed memory in a sanitizer's quarantine
// not counted).
size_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class NotificationBounds : public dialogs_test::NotificationTest {
protected:
    GtkWidget* Parent() override { return host.fixed(); }
    std::unique_ptr<NotificationWindowHalves> Halves() override
    {
        return std::make_unique<NotificationWindowHalves>();
    }
    unsigned CheckBoxId() const
    {
        return WindowOpen() && Content()->m_bHasCheckBox ? static_cast<unsigned>(Content()->m_nCheckBoxID) : 0;
    }
    // One step of the mix.
    void Step(int i)
    {
        // Id 31 is left for the end; the small ids get ticked on the way.
        const DWORD id = i % 3 == 0 ? static_cast<DWORD>(1000 + i) : static_cast<DWORD>(i % 30);
        if (i % 10 == 9) {
            Send(Box(id, L"Keep the changes?", {{1, L"Yes"}, {2, L"No"}}));
            Click(Window(), 122);
        } else {
            Send(Text(id, L"Something happened on the remote computer."));
        }
        if (i % 7 == 0 && CheckBoxId() != 0)
            Click(Window(), CheckBoxId());
        if (i % 97 == 0) {
            handler->SendIdleMessage(30);
            Click(handler->IdleWindow(), 123);
        }
        if (i % 131 == 0)
            handler->ChangeFullScreen(i % 262 == 0, host.fixed());
        Send(CloseRequest(id));
        if (i % 5 == 0)
            Tick(1);
    }

    widgets_test::FixedHost host{900, 700};
};

TEST_F(NotificationBounds, TwoThousandMixedNotificationsStayBounded)
{
    size_t halfway = 0;
    for (int i = 0; i < 2000; ++i) {
        Step(i);
        if (i == 999) {
            Settle();
            halfway = LiveHeapBytes();
        }
    }
    Settle();
    const size_t grown = LiveHeapBytes() - std::min(LiveHeapBytes(), halfway);
    EXPECT_LT(grown, size_t{2} << 20) << "the heap grew by " << grown << " bytes over the second thousand";

    EXPECT_LE(handler->QueueLength(), V2ORNotificationHandler::kMaxKept);
    EXPECT_EQ(handler->HistoryLength(), V2ORNotificationHandler::kMaxKept);
    EXPECT_EQ(handler->HistoryWindow()->List()->m_pContent->m_children.size(), 2 * V2ORNotificationHandler::kMaxKept - 1);
    // The history, the idle window and the message window; the others went.
    V2ORInstanceGlobalData* context = handler->GetUIContext();
    EXPECT_LE(context->GetChildWindowList().size() + context->GetPopupWindowList().size(), 3u);

    // Check boxes far past 11000 still reach the list, and id 31 its bit.
    Send(Text(31, L"The last one"));
    ASSERT_GT(CheckBoxId(), 11000u);
    Click(Window(), CheckBoxId());
    const auto& listed = handler->DontShowList();
    EXPECT_NE(std::find(listed.begin(), listed.end(), DWORD{31}), listed.end());
    EXPECT_LT(std::stoll(owner.CheckBoxCookie()), 0);
}

TEST_F(NotificationBounds, HugeTextsAreCutAndTheHistoryFitsOnePixmap)
{
    // A packet may carry megabytes; lines of text at most so many pixels together.
    std::wstring text;
    for (int line = 0; line < 400; ++line)
        text += L"A line of a host message that goes on and on, wrapping in the window.\n";
    const std::wstring label(10000, L'W');
    Send(Box(7, text.c_str(), {{1, label.c_str()}}));
    ASSERT_TRUE(WindowOpen());
    EXPECT_LE(Content()->m_strText.GetLength(), 1001);
    EXPECT_EQ(Content()->m_strText.Right(1), CString(L"\u2026"));
    EXPECT_LE(Content()->m_strLabel[0].GetLength(), 65);
    Click(Window(), 122);

    for (DWORD id = 1; id <= 120; ++id) {
        Send(Text(id, text.c_str()));
        Send(CloseRequest(id));
    }
    EXPECT_LE(handler->HistoryWindow()->ContentHeight(), V2ORNotificationHandler::kMaxHistoryContentHeight);
    EXPECT_GT(handler->HistoryLength(), 50u);
    EXPECT_LT(handler->HistoryLength(), 120u);
    // Drawn into its pixmap on the X server (an X error would end the suite).
    handler->VisibleNotificationHistory(true);
    km_test::RunLoopFor(100);
    EXPECT_TRUE(handler->HistoryWindow()->IsOpen());
}

}  // namespace
