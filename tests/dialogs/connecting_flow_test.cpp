// The connecting dialog in this process, on the suite's X server: its size, the reports
// of its controls in each page (the table of the dialog's event handling; real clicks
// are in dialog_scene_test.cpp), an owner that deletes the dialog in answer, showing and
// hiding, the details pane with its band, and the pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_fixture.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_check_box.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_edit.h"
#include "widgets/v2or_progress_item.h"
#include "widgets/v2or_static_text.h"

namespace {

using dialogs_test::FlowTest;
using Flow = V2ORConnectingFlow;
using Strings = std::vector<std::string>;

// Black as a 0xRRGGBB value, counted in back-buffer columns to find the frame's side lines.
constexpr uint32_t kBlack = 0x000000;

// The host area is 720 by 640, and the dialog is centred with integer halves, so a 394-wide dialog
// stands at x = 360 − 197 = 163.
TEST_F(FlowTest, DefaultTextsGiveAtLeastTheLeastSizeCentredInTheArea)
{
    make();
    EXPECT_GE(flow->DialogWidth(), 394);
    EXPECT_GE(flow->DialogHeight(), 220);
    EXPECT_FALSE(flow->IsOpen());  // built closed
    open();
    EXPECT_TRUE(flow->IsOpen());
    // Once open, IsVisible answers 1 alongside IsOpen.
    EXPECT_EQ(flow->IsVisible(), 1);
    GtkWidget* area = *flow->GetStatusWindow();
    EXPECT_EQ(area->allocation.width, flow->DialogWidth());
    EXPECT_EQ(area->allocation.height, flow->DialogHeight());
    EXPECT_EQ(area->allocation.x, 720 / 2 - flow->DialogWidth() / 2);
    EXPECT_EQ(area->allocation.y, 640 / 2 - flow->DialogHeight() / 2);
}

// In an area smaller than the dialog, the dialog starts at the area's corner, its
// controls laid out where its window stands (a control laid out elsewhere would not take
// the clicks aimed at what is drawn).
TEST_F(FlowTest, InASmallerAreaTheDialogStartsAtTheCornerWithItsControlsInIt)
{
    // A 300 by 200 area is narrower than the dialog's least width of 394, so centring would give a
    // negative x; instead the window and its layout origin are both held at 0.
    widgets_test::FixedHost small(300, 200);
    flow = std::make_unique<Flow>(nullptr, small.fixed(), &context, CString(L"x"), CConnectDlg::STATE_CONFIRM,
                                  nullptr);
    flow->Show(1);
    settle();
    GtkWidget* window = *flow->GetStatusWindow();
    EXPECT_EQ(window->allocation.x, 0);
    EXPECT_EQ(window->allocation.y, 0);
    EXPECT_EQ(flow->GetStatusWindow()->m_nPosX, 0);
    EXPECT_EQ(flow->GetStatusWindow()->m_nPosY, 0);
    // With the window at 0, OK's layout position lies strictly inside the dialog's width.
    const auto* ok = find<V2ORLayoutElement>(Flow::kOkID);
    EXPECT_GT(ok->m_nPosX, 0);
    EXPECT_LT(ok->m_nPosX + ok->m_nActualWidth, flow->DialogWidth());
}

TEST_F(FlowTest, WithoutAWindowEverythingIsHarmless)
{
    GtkWidget* notAWindow = gtk_fixed_new();  // never realised: no GDK window
    flow = std::make_unique<Flow>(nullptr, notAWindow, &context, CString(L"x"), CConnectDlg::STATE_CONNECTING,
                                  nullptr);
    // Every call below runs without a status window. The state stays the constructor's, the
    // getters give defaults (printer and clipboard 1, remember and auto-close 0), and the owner
    // hears nothing.
    flow->SetOutputTarget(&output);
    flow->SetState(CConnectDlg::STATE_READY);
    flow->Show(1);
    flow->SetAutoClose(1);
    flow->SetIconState(4, 1, 1);
    flow->Write(CString(L"line"));
    EXPECT_EQ(flow->GetStatusWindow(), nullptr);
    EXPECT_EQ(flow->GetState(), CConnectDlg::STATE_CONNECTING);  // not stored without a window
    EXPECT_FALSE(flow->IsOpen());
    EXPECT_EQ(flow->GetAutoClose(), 0);
    EXPECT_EQ(flow->GetRemember(), 0);
    EXPECT_EQ(flow->GetPrinter(), 1);
    EXPECT_EQ(flow->GetClipboard(), 1);
    EXPECT_TRUE(output.Calls().empty());
    // The dialog is reset before the widget it was built on is destroyed.
    flow.reset();
    gtk_widget_destroy(notAWindow);
}

// Each control's report in the page it belongs to.
struct ControlCase {
    const char* name;
    CConnectDlg::State state;
    unsigned id;
    // The event code handed to ControlEventHandler.
    unsigned event;
    // The third argument of ControlEventHandler; for an option change it is the new value.
    unsigned long a;
    // The owner's reports expected, in order.
    Strings reports;
    // Whether the dialog is still open after the event.
    bool openAfter;
};

// Each case builds a fresh dialog on its page and opens it. It then clears the record so the
// opening's OnShow report is not counted. ControlEventHandler answers 0 in every case.
TEST_F(FlowTest, ControlsReportByPageAndEvent)
{
    const ControlCase cases[] = {
        // Cancel acts on the press: on the options page it only closes.
        {"cancel confirm", CConnectDlg::STATE_CONFIRM, Flow::kConfirmCancelID, ControlEventPushed, 0,
         {"OnShow 0", "OnClose 0"}, false},
        {"cancel connecting", CConnectDlg::STATE_CONNECTING, Flow::kProgressCancelID, ControlEventPushed, 0,
         {"CancelConnect", "OnCancel 1"}, true},
        {"cancel released", CConnectDlg::STATE_CONNECTING, Flow::kProgressCancelID, ControlEventReleased, 0, {}, true},
        // OK, Continue and Close act on the release.
        {"ok pushed", CConnectDlg::STATE_CONFIRM, Flow::kOkID, ControlEventPushed, 0, {}, true},
        {"ok", CConnectDlg::STATE_CONFIRM, Flow::kOkID, ControlEventReleased, 0, {"StartConnect", "OnContinue 0"},
         true},
        {"continue", CConnectDlg::STATE_READY, Flow::kContinueID, ControlEventReleased, 0,
         {"OnContinue 2", "OnShow 0"}, false},
        {"close", CConnectDlg::STATE_DISCONNECTED, Flow::kCloseID, ControlEventReleased, 0, {"OnClose 3"}, false},
        // An option change goes to the owner whoever sends it.
        {"option", CConnectDlg::STATE_CONFIRM, Flow::kRememberID, ControlEventOptionChanged, 1,
         {"ConnectionOptionsChange 103 1"}, true},
        {"mouse", CConnectDlg::STATE_CONNECTING, Flow::kProgressCancelID, ControlEventLButtonDown, 0, {}, true},
    };
    for (const ControlCase& test : cases) {
        SCOPED_TRACE(test.name);
        make(test.state);
        open();
        output.record.Clear();
        EXPECT_EQ(flow->ControlEventHandler(test.id, test.event, test.a, 0), 0);
        EXPECT_EQ(output.Calls(), test.reports);
        EXPECT_EQ(flow->IsOpen(), test.openAfter);
    }
}

// The owner deletes the dialog in answer to a report: nothing of it is touched afterwards
// (AddressSanitizer watches).
TEST_F(FlowTest, OwnerMayDeleteTheDialogInAnswer)
{
    // Each case names the report at which the owner deletes the dialog.
    const struct {
        CConnectDlg::State state;
        unsigned id;
        unsigned event;
        const char* answered;
    } cases[] = {
        {CConnectDlg::STATE_READY, Flow::kContinueID, ControlEventReleased, "OnContinue 2"},
        {CConnectDlg::STATE_DISCONNECTED, Flow::kCloseID, ControlEventReleased, "OnClose 3"},
        {CConnectDlg::STATE_CONFIRM, Flow::kOkID, ControlEventReleased, "OnContinue 0"},
        {CConnectDlg::STATE_CONFIRM, Flow::kConfirmCancelID, ControlEventPushed, "OnShow 0"},
        {CConnectDlg::STATE_CONNECTING, Flow::kProgressCancelID, ControlEventPushed, "OnCancel 1"},
        {CConnectDlg::STATE_CONNECTING, Flow::kDetailsID, ControlEventReleased, "OnShowDetails 1"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.answered);
        make(test.state);
        open();
        output.record.Clear();
        // Resetting flow inside the report deletes the dialog while its own handler is still on
        // the stack.
        output.record.onCall = [&](const std::string& call) {
            if (call == test.answered)
                flow.reset();
        };
        // As the window delivers it: through the window, which the dialog's deletion takes.
        flow->GetStatusWindow()->ControlEventHandler(test.id, test.event, 0, 0);
        // The hook is cleared before the next case, so it cannot reset a later dialog.
        output.record.onCall = nullptr;
        EXPECT_EQ(flow, nullptr);
        EXPECT_EQ(output.Calls().back(), test.answered);
        // Pending GTK work runs after the deletion, so anything queued that still points at the
        // dialog would surface here.
        settle();
    }
}

// Hiding on the connecting page reports OnShow 0 and showing on the disconnected page reports
// OnShow 1. Hiding there reports nothing, which leaves three reports.
TEST_F(FlowTest, HidingReportsExceptOnTheDisconnectedPage)
{
    make(CConnectDlg::STATE_CONNECTING);
    open();
    flow->Show(0);
    EXPECT_FALSE(flow->IsOpen());
    flow->SetState(CConnectDlg::STATE_DISCONNECTED);
    flow->Show(1);
    EXPECT_TRUE(flow->IsOpen());
    flow->Show(0);
    EXPECT_FALSE(flow->IsOpen());
    EXPECT_EQ(output.Calls(), (Strings{"OnShow 1", "OnShow 0", "OnShow 1"}));
}

TEST_F(FlowTest, DetailsGrowDownwardsWithTheBandBehindTheLowerRowsAndClose)
{
    make(CConnectDlg::STATE_CONNECTING);
    flow->Write(CString(L"a line"));
    open();
    // band is the first row of the band: the height less the bottom part and 9 more pixels.
    const int W = flow->DialogWidth(), H = flow->DialogHeight(), band = H - flow->BottomHeight() - 9;
    V2ORConnectionStatusWindow* window = flow->GetStatusWindow();
    GtkWidget* area = *window;
    const int top = area->allocation.y;
    auto* log = find<V2OREdit>(Flow::kLogID);
    ASSERT_NE(log, nullptr);
    GtkWidget* view = log->getImpl()->getWindow();
    EXPECT_FALSE(gtk_widget_get_visible(view));
    // Beside the controls: columns left of the check box, inside the frame (its lines and the
    // rounded corners' rows left out).
    const int corner = 6;
    // Counts black pixels in columns 3 and 6 between the two rows; where the frame's side lines
    // run through both columns, each row adds 2.
    const auto blackRows = [&](int from, int to) {
        const auto pixels = backBuffer();
        return pixels->countInColumn(3, from, to, kBlack) + pixels->countInColumn(6, from, to, kBlack);
    };
    // While the pane is closed, the lower rows beside the controls show no black.
    EXPECT_EQ(blackRows(band, H - corner), 0);

    // Releasing Details opens the pane: the height grows by 160 while x, width and top stay, so it
    // grows downwards.
    flow->ControlEventHandler(Flow::kDetailsID, ControlEventReleased, 0, 0);
    settle();
    EXPECT_EQ(flow->GetShowDetails(), 1);
    EXPECT_EQ(window->m_nBandOffset, band);
    EXPECT_EQ(area->allocation.width, W);
    EXPECT_EQ(area->allocation.height, H + 160);
    EXPECT_EQ(area->allocation.y, top);
    EXPECT_TRUE(gtk_widget_get_visible(view));
    // With the pane open, each row from band to the new bottom is black in both columns; with H
    // 220 and band 150 that makes 2 × 230 = 460 pixels.
    EXPECT_EQ(blackRows(band, H + 160), 2 * (H + 160 - band));
    // Above the band the same columns stay free of black, with the corner rows left out.
    EXPECT_EQ(blackRows(corner, band), 0);
    // The log lies inside the window, below the lower row.
    EXPECT_EQ(view->allocation.x, area->allocation.x + 2);
    EXPECT_EQ(view->allocation.width, W - 2);
    EXPECT_GT(view->allocation.y, top + band);
    EXPECT_LE(view->allocation.y + view->allocation.height, top + H + 160);
    EXPECT_EQ(find<V2ORButton>(Flow::kDetailsID)->GetText(), L"");  // no captions given yet

    // Captions set while the pane is open show the hide caption at once.
    flow->SetShowDetailsText(CString(L"Show details"), CString(L"Hide details"));
    EXPECT_EQ(find<V2ORButton>(Flow::kDetailsID)->GetText(), L"Hide details");
    // A second release closes the pane, and the band offset returns to 0.
    flow->ControlEventHandler(Flow::kDetailsID, ControlEventReleased, 0, 0);
    settle();
    EXPECT_EQ(flow->GetShowDetails(), 0);
    EXPECT_EQ(window->m_nBandOffset, 0);
    EXPECT_EQ(area->allocation.height, H);
    EXPECT_EQ(area->allocation.y, top);
    EXPECT_FALSE(gtk_widget_get_visible(view));
    EXPECT_EQ(blackRows(band, H - corner), 0);
    EXPECT_EQ(find<V2ORButton>(Flow::kDetailsID)->GetText(), L"Show details");
    // Opening and closing both report OnShowDetails 1.
    EXPECT_EQ(output.Calls(), (Strings{"OnShow 1", "OnShowDetails 1", "OnShowDetails 1"}));

    // Hiding closes an open pane first.
    flow->ControlEventHandler(Flow::kDetailsID, ControlEventReleased, 0, 0);
    // Show(0) closes the reopened pane before hiding, which leaves details off and the log view
    // hidden.
    flow->Show(0);
    EXPECT_EQ(flow->GetShowDetails(), 0);
    EXPECT_FALSE(gtk_widget_get_visible(view));
}

TEST_F(FlowTest, PagesShowTheirPartsAndTheDisconnectedPageItsStatus)
{
    make(CConnectDlg::STATE_CONFIRM);
    // A control counts as shown when IsEnableDrawing is on.
    const auto shown = [&](unsigned id) { return find<V2ORLayoutElement>(id)->IsEnableDrawing(); };
    EXPECT_TRUE(shown(Flow::kConfirmPageID));
    EXPECT_FALSE(shown(Flow::kProgressPageID));
    // SetMode(1) moves the dialog from the confirmation page to the connecting page.
    flow->SetMode(1);
    EXPECT_EQ(flow->GetState(), CConnectDlg::STATE_CONNECTING);
    EXPECT_FALSE(shown(Flow::kConfirmPageID));
    EXPECT_TRUE(shown(Flow::kProgressPageID));
    EXPECT_TRUE(shown(Flow::kConnectingPanelID));
    EXPECT_TRUE(shown(Flow::kProgressCancelID));
    EXPECT_FALSE(shown(Flow::kContinueID));
    // On the ready page Continue replaces Cancel, and the ready panel replaces the connecting one.
    flow->SetState(CConnectDlg::STATE_READY);
    EXPECT_FALSE(shown(Flow::kConnectingPanelID));
    EXPECT_TRUE(shown(Flow::kReadyPanelID));
    EXPECT_TRUE(shown(Flow::kContinueID));
    EXPECT_FALSE(shown(Flow::kProgressCancelID));
    // The disconnected page drops Continue and auto-close and shows Close. It also ghosts the
    // stage column, puts the status item in state 3 and takes its title from message 216.
    flow->SetState(CConnectDlg::STATE_DISCONNECTED);
    EXPECT_TRUE(shown(Flow::kDisconnectedPanelID));
    EXPECT_TRUE(shown(Flow::kCloseID));
    EXPECT_FALSE(shown(Flow::kContinueID));
    EXPECT_FALSE(shown(Flow::kAutoCloseID));
    EXPECT_TRUE(find<V2ORLayoutElement>(Flow::kStageColumnID)->m_bGhost);
    EXPECT_EQ(find<V2ORProgressItem>(Flow::kStatusItemID)->GetState(), 3);
    EXPECT_EQ(find<V2ORStaticText>(Flow::kProgressTitleID)->m_text, std::wstring(context.GetMsg(216)));
}

TEST_F(FlowTest, OptionsAndTextsReachTheirControls)
{
    // The name is stored as given, with no markup or entity handling.
    make(CConnectDlg::STATE_CONFIRM, L"<b>&amp;");
    EXPECT_EQ(find<V2ORStaticText>(Flow::kConfirmNameID)->m_text, L"<b>&amp;");
    // SetMachineName reaches all three name texts.
    flow->SetMachineName(CString(L"HOST-7"));
    for (unsigned id : {Flow::kConfirmTitleNameID, Flow::kConfirmNameID, Flow::kProgressNameID})
        EXPECT_EQ(find<V2ORStaticText>(id)->m_text, L"HOST-7");
    flow->SetRemember(1);
    EXPECT_EQ(flow->GetRemember(), 1);
    EXPECT_TRUE(find<V2ORCheckBox>(Flow::kRememberID)->m_bTicked);
    flow->SetSuccessText(CString(L"All set."));
    EXPECT_EQ(find<V2ORStaticText>(Flow::kReadyTextID)->m_text, L"All set.");
    flow->SetAutoCloseText(CString(L"Close by itself"));
    EXPECT_EQ(std::wstring(find<V2ORCheckBox>(Flow::kAutoCloseID)->m_label), L"Close by itself");
    // The printer stage stays ghosted until EnablePrinter(1), and EnableIdentify(0) ghosts the
    // identity stage.
    EXPECT_TRUE(find<V2ORLayoutElement>(Flow::kPrinterStageID)->m_bGhost);
    flow->EnablePrinter(1);
    EXPECT_FALSE(find<V2ORLayoutElement>(Flow::kPrinterStageID)->m_bGhost);
    flow->EnableIdentify(0);
    EXPECT_TRUE(find<V2ORLayoutElement>(Flow::kIdentityStageID)->m_bGhost);
}

}  // namespace
