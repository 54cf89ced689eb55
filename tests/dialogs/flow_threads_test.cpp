// The connecting dialog's stage marks, log and auto-close tick, on the GUI thread and
// from worker threads while the GUI thread redraws, rebuilds or deletes its window; and
// the band that its window paints.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "dialogs/gtk/v2or_connection_status_window_private.h"
#include "flow_fixture.h"
#include "support/gui_loop.h"
#include "toolkit/gtk/message_private.h"
#include "widgets/v2or_check_box.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_edit.h"
#include "widgets/v2or_progress_item.h"
#include "window_test_support.h"

namespace {

using dialogs_test::FlowTest;
using Flow = V2ORConnectingFlow;

constexpr unsigned kPendingIcon = 246, kDoneIcon = 247;

std::wstring LogText(V2OREdit* log)
{
    return log ? log->GetText() : std::wstring(L"<no log>");
}

// A mark (type, flag, flag2) as the connection code gives it, and the stage and item
// state it leaves; type 2 has no stage.
struct MarkCase {
    DWORD type;
    int flag, flag2;
    unsigned stage;  // 0: none
    int itemState;
};

TEST_F(FlowTest, StageMarksReachTheirItemsOnceTheLoopRuns)
{
    make(CConnectDlg::STATE_CONNECTING);
    flow->EnablePrinter(1);
    open();
    const MarkCase cases[] = {
        {4, 1, 1, Flow::kPrinterStageID, 2},  {4, 1, 0, Flow::kPrinterStageID, 1},
        {4, 0, 1, Flow::kPrinterStageID, 0},  {0, 1, 1, Flow::kNetworkStageID, 2},
        {1, 1, 0, Flow::kEncryptionStageID, 1}, {3, 1, 1, Flow::kIdentityStageID, 2},
        {2, 1, 1, 0, 0},
    };
    for (const MarkCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.type << " " << test.flag << " " << test.flag2);
        std::vector<int> before;
        for (unsigned id : {Flow::kNetworkStageID, Flow::kEncryptionStageID, Flow::kIdentityStageID,
                            Flow::kPrinterStageID})
            before.push_back(find<V2ORProgressItem>(id)->GetState());
        flow->SetIconState(test.type, test.flag, test.flag2);
        settle();
        if (!test.stage) {
            std::vector<int> after;
            for (unsigned id : {Flow::kNetworkStageID, Flow::kEncryptionStageID, Flow::kIdentityStageID,
                                Flow::kPrinterStageID})
                after.push_back(find<V2ORProgressItem>(id)->GetState());
            EXPECT_EQ(after, before);
            continue;
        }
        auto* item = find<V2ORProgressItem>(test.stage);
        EXPECT_EQ(item->GetState(), test.itemState);
        const auto pixels = backBuffer();
        const int x = xInWindow(item), y = yInWindow(item);
        EXPECT_EQ(pixels->imageMismatches(kDoneIcon, x, y) == 0, test.itemState == 2);
        EXPECT_EQ(pixels->imageMismatches(kPendingIcon, x, y) == 0, test.itemState == 1);
    }
    flow->EnablePrinter(0);
    EXPECT_TRUE(find<V2ORLayoutElement>(Flow::kPrinterStageID)->m_bGhost);
}

TEST_F(FlowTest, AStageNeverMarkedKeepsNoIconOnTheReadyPage)
{
    make(CConnectDlg::STATE_CONNECTING);
    open();
    flow->SetIconState(0, 1, 1);
    flow->SetIconState(1, 1, 1);
    flow->SetState(CConnectDlg::STATE_READY);
    settle();
    auto* identity = find<V2ORProgressItem>(Flow::kIdentityStageID);
    EXPECT_EQ(identity->GetState(), 0);
    EXPECT_EQ(find<V2ORProgressItem>(Flow::kNetworkStageID)->GetState(), 2);
    const auto pixels = backBuffer();
    EXPECT_GT(pixels->imageMismatches(kDoneIcon, xInWindow(identity), yInWindow(identity)), 0);
    EXPECT_GT(pixels->imageMismatches(kPendingIcon, xInWindow(identity), yInWindow(identity)), 0);
    EXPECT_EQ(pixels->imageMismatches(kDoneIcon, xInWindow(find<V2ORProgressItem>(Flow::kNetworkStageID)),
                                      yInWindow(find<V2ORProgressItem>(Flow::kNetworkStageID))),
              0);
}

// The context's failure marks from the session thread, against the real dialog: only the
// mirror is touched there; the items and the screen follow once the GUI thread's loop runs.
TEST_F(FlowTest, ContextFailureMarksFromAWorkerShowOnceTheLoopRuns)
{
    make(CConnectDlg::STATE_CONNECTING);
    open();
    Flow* dialog = flow.release();
    context.m_pConnectDlg = dialog;  // the context owns it from here
    std::thread([&] { context.IconsError(1); }).join();
    auto* identity = dialog->GetStatusWindow()->GetElementControlByID(Flow::kIdentityStageID);
    auto* printer = dynamic_cast<V2ORProgressItem*>(dialog->GetStatusWindow()->GetElementControlByID(
        Flow::kPrinterStageID));
    EXPECT_EQ(printer->GetState(), 0);  // not yet: the worker touched only the mirror
    EXPECT_EQ(dialog->GetCaption(), std::wstring(context.GetMsg(413)));
    EXPECT_EQ(dialog->GetTitle(), std::wstring(context.GetMsg(8)));
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return printer->GetState() == 2; }));
    EXPECT_EQ(dynamic_cast<V2ORProgressItem*>(identity)->GetState(), 0);
}

TEST_F(FlowTest, LogLinesFromTheGuiThreadAreInBeforeWriteReturns)
{
    make(CConnectDlg::STATE_CONNECTING);
    auto* log = find<V2OREdit>(Flow::kLogID);
    flow->Write(CString(L"first"));
    EXPECT_EQ(LogText(log), L"\r\nfirst");
    EXPECT_TRUE(flow->_Write(CString(L"second")));
    EXPECT_EQ(LogText(log), L"\r\nfirst\r\nsecond");
    flow->SetMode(1);  // the progress page empties it
    EXPECT_EQ(LogText(log), L"");
}

TEST_F(FlowTest, WorkerLinesArriveInOrderOnceTheLoopRuns)
{
    make(CConnectDlg::STATE_CONNECTING);
    auto* log = find<V2OREdit>(Flow::kLogID);
    std::atomic<bool> done{false};
    std::vector<bool> results;
    Flow* dialog = flow.get();
    std::thread worker([&] {
        results.push_back(dialog->_Write(CString(L"line1")));
        results.push_back(dialog->_Write(CString(L"line2")));
        done = true;
    });
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    EXPECT_EQ(LogText(log), L"\r\nline1\r\nline2");
}

TEST_F(FlowTest, AWorkerWaitingInWriteReturnsFalseWhenTheDialogGoes)
{
    make(CConnectDlg::STATE_CONNECTING);
    V2ORConnectionStatusWindowPrivate* half = flow->GetStatusWindow()->statusImpl();
    ASSERT_NE(half, nullptr);
    const std::shared_ptr<Toolkit::DeliveryGate> gate = half->deliveryGate();
    using Clock = std::chrono::steady_clock;
    // A delivery deadline beyond the test's bounds: the line returns because the dialog went.
    Toolkit::MessagePrivate::setTimeoutForTesting(km_test::kProcessWaitMs);
    std::atomic<bool> written{true};
    Clock::time_point returned;
    Flow* dialog = flow.get();
    std::thread worker([&] {
        written = dialog->_Write(CString(L"late"));
        returned = Clock::now();
    });
    // The line waits for the GUI thread, whose loop does not run meanwhile.
    km_test::WaitUntil([&] { return gate->pendingCount() > 0; });
    const size_t pending = gate->pendingCount();
    const Clock::time_point deleted = Clock::now();
    flow.reset();
    worker.join();
    Toolkit::MessagePrivate::setTimeoutForTesting(0);
    ASSERT_EQ(pending, 1u);
    EXPECT_FALSE(written.load());
    EXPECT_LT(returned - deleted, std::chrono::milliseconds(km_test::kThreadWaitMs));
    km_test::RunLoopFor(20);  // the withdrawn line's source runs without a handler
}

TEST_F(FlowTest, AutoCloseTickFollowsTheBoxAndTheOwnerOnAnyThread)
{
    make(CConnectDlg::STATE_CONNECTING);
    const auto fromWorker = [&] {
        int tick = -1;
        std::thread([&] { tick = flow->GetAutoClose(); }).join();
        return tick;
    };
    EXPECT_EQ(fromWorker(), 0);
    flow->SetAutoClose(1);
    EXPECT_TRUE(find<V2ORCheckBox>(Flow::kAutoCloseID)->m_bTicked);
    EXPECT_EQ(fromWorker(), 1);
    flow->ControlEventHandler(Flow::kAutoCloseID, ControlEventReleased, 0, 0);  // about to clear
    EXPECT_EQ(fromWorker(), 0);
    flow->ControlEventHandler(Flow::kAutoCloseID, ControlEventPushed, 0, 0);  // about to tick
    EXPECT_EQ(fromWorker(), 1);
    flow->DestroyWindows();
    EXPECT_EQ(fromWorker(), 0);
    flow->SetAutoClose(1);
    EXPECT_EQ(fromWorker(), 0);
}

// Paint takes pixel counts from the end of the window's area: rows from H - to / W up to
// H - from / W, kept inside the window whatever the counts.
TEST_F(FlowTest, PaintKeepsTheBandInsideTheWindow)
{
    make(CConnectDlg::STATE_CONNECTING);
    open();
    V2ORConnectionStatusWindow* window = flow->GetStatusWindow();
    const int64_t W = flow->DialogWidth(), H = flow->DialogHeight();
    const struct {
        int64_t from, to;
        int64_t top, bottom;  // the black rows expected
    } cases[] = {
        {0, W * 10, H - 10, H},
        {W * 5, W * 10, H - 10, H - 5},
        {0, INT64_MAX, 0, H},
        {INT64_MIN, 0, H, H},
        {0, -W * 1000, H, H},
        {-W * 1000, W * 3, H - 3, H},
    };
    const int corner = 6, column = 3;  // inside the frame's lines
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.from << " " << test.to);
        window->Redraw(true);
        window->statusImpl()->Paint(test.from, test.to, 0xFF000000);
        const auto pixels = backBuffer();
        for (int y = corner; y < H - corner; ++y)
            EXPECT_EQ(pixels->at(column, y) == 0x000000, y >= test.top && y < test.bottom) << "row " << y;
    }
    // The window's own band: from the offset down, nothing for an offset past the bottom.
    for (const int offset : {static_cast<int>(H) - 40, static_cast<int>(H) + 500, -50}) {
        window->m_nBandOffset = offset;
        window->Redraw(true);
        const auto pixels = backBuffer();
        const int top = std::clamp<int>(offset, 0, static_cast<int>(H));
        EXPECT_EQ(pixels->countInColumn(column, corner, H - corner, 0x000000),
                  std::max(0, static_cast<int>(H) - corner - std::max(top, corner)))
            << "offset " << offset;
    }
    window->m_nBandOffset = 0;
}

// A worker marks stages and reads the tick in a loop while the GUI thread builds the
// window again and again and the pointer ticks the box: the worker touches only the
// mirror (the thread checkers and the GUI-thread assertion watch), and the tick it reads
// follows the box. The loop is never idle while the worker marks: the test waits for the
// window shown and laid out, not for the loop to rest.
TEST_F(FlowTest, AWorkerMarksAndReadsWhileTheWindowIsBuiltAgain)
{
    make(CConnectDlg::STATE_CONNECTING);
    Flow* dialog = flow.get();
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread worker([&] {
        // Briefly paused each round, as a session thread is busy with more than marks:
        // unpaced, it would hold the lock most of the time under the thread checker.
        for (unsigned i = 0; !stop.load(); ++i) {
            dialog->SetIconState(i % 5, 1, static_cast<int>(i & 1));
            reads += dialog->GetAutoClose() >= 0;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    int ticks = 0;
    for (int round = 0; round < 100; ++round) {
        dialog->Create(nullptr, host.fixed(), CString(L"WORKSTATION-42"), CConnectDlg::STATE_CONNECTING);
        dialog->Show(1);
        km_test::RunLoopFor(2);
        if (round % 20 != 10)
            continue;
        ASSERT_NO_FATAL_FAILURE(show());
        auto* box = find<V2ORCheckBox>(Flow::kAutoCloseID);
        int x = 0, y = 0;
        host.origin(x, y);
        x += box->m_nPosX + box->m_nPaddingLeft + 8;
        y += box->m_nPosY + box->m_nPaddingTop + 6;
        ASSERT_EQ(toolkit_test::Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return box->m_bTicked; }));
        EXPECT_EQ(dialog->GetAutoClose(), 1);
        ++ticks;
    }
    stop = true;
    worker.join();
    EXPECT_EQ(ticks, 5);
    EXPECT_GT(reads.load(), 0);
    // The last window is new: its box is clear, and so is the tick.
    EXPECT_FALSE(find<V2ORCheckBox>(Flow::kAutoCloseID)->m_bTicked);
    EXPECT_EQ(dialog->GetAutoClose(), 0);
}

}  // namespace
