// What the page and the host give the connecting dialog is bounded before GTK lays it
// out: a machine name widens the dialog as far as its area at the most and is drawn cut
// beyond, with OK inside the dialog; the log cuts long lines and keeps its newest lines.
#include <gtest/gtest.h>

#include <string>

#include "base/shown_text.h"
#include "flow_fixture.h"
#include "support/gui_loop.h"
#include "widgets/text_fit.h"
#include "widgets/v2or_edit.h"
#include "widgets/v2or_static_text.h"
#include "window_test_support.h"

namespace {

using dialogs_test::FlowTest;
using Flow = V2ORConnectingFlow;

const std::wstring kLongName(4000, L'W');

bool EndsCut(const std::wstring& text)
{
    const std::wstring ending = kCutTextEnding;
    return text.size() > ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The dialog on the confirmation page for that name in that area: its width, and whether
// OK and the three name texts lie inside it.
struct Layout {
    int width = 0;
    bool okInside = false, namesInside = true, namesCut = true;
};

Layout LayOut(GtkWidget* area, dialogs_test::RecordingContext& context, const std::wstring& name,
              bool setLater = false)
{
    Flow flow(nullptr, area, &context, CString(setLater ? L"x" : name.c_str()), CConnectDlg::STATE_CONFIRM, nullptr);
    if (setLater)
        flow.SetMachineName(CString(name.c_str()));
    flow.Show(1);
    toolkit_test::Settle(30);
    Layout layout;
    layout.width = flow.DialogWidth();
    V2ORConnectionStatusWindow* window = flow.GetStatusWindow();
    const auto inside = [&](const V2ORLayoutElement* element) {
        const int left = element->m_nPosX - window->m_nPosX;
        return left >= 0 && left + element->m_nActualWidth <= layout.width;
    };
    const auto* ok = dynamic_cast<V2ORLayoutElement*>(window->GetElementControlByID(Flow::kOkID));
    layout.okInside = ok && inside(ok);
    for (unsigned id : {Flow::kConfirmTitleNameID, Flow::kConfirmNameID, Flow::kProgressNameID}) {
        const auto* text = dynamic_cast<V2ORStaticText*>(window->GetElementControlByID(static_cast<int>(id)));
        layout.namesInside = layout.namesInside && text && text->m_nWidth <= layout.width;
        layout.namesCut = layout.namesCut && text && EndsCut(text->m_text);
    }
    flow.Show(0);
    return layout;
}

// 4,000 characters made the dialog 52,194 pixels wide (a back buffer the X server
// refuses) with OK out of reach.
TEST_F(FlowTest, ALongMachineNameIsDrawnCutAndTheDialogFitsItsArea)
{
    widgets_test::FixedHost small(300, 200);
    const int leastWidth = LayOut(small.fixed(), context, L"x").width;
    const struct Case {
        const char* name;
        GtkWidget* area;
        int widest;
        bool setLater;
    } cases[] = {
        {"as wide as the area", host.fixed(), 720, false},
        {"named after the dialog was made", host.fixed(), 720, true},
        {"an area narrower than the dialog: as wide as without the name", small.fixed(), leastWidth, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout = LayOut(c.area, context, kLongName, c.setLater);
        if (!c.setLater) {
            EXPECT_EQ(layout.width, c.widest);
        }
        EXPECT_LE(layout.width, c.widest);
        EXPECT_TRUE(layout.okInside);
        EXPECT_TRUE(layout.namesInside);
        EXPECT_TRUE(layout.namesCut);
    }
    // A name that fits is shown whole.
    const Layout whole = LayOut(host.fixed(), context, L"WORKSTATION-42");
    EXPECT_FALSE(whole.namesCut);
}

// The dialog is made before GTK sizes its area (inside the main window's creation): it took
// the area's width of then for good, and cut a name that the area had room for. Its width
// follows the area as it gets its size and changes, with OK, Cancel and the names inside.
TEST_F(FlowTest, TheDialogsWidthFollowsItsAreaAsTheAreaIsSized)
{
    const std::wstring name = L"workstation-042.engineering.corp.example.com";
    widgets_test::FixedHost area(1, 1);
    Flow dialog(nullptr, area.fixed(), &context, CString(name.c_str()), CConnectDlg::STATE_CONFIRM, nullptr);
    dialog.Show(1);
    const auto resize = [&](int width, int height) {
        gtk_widget_set_size_request(area.fixed(), width, height);
        gtk_window_resize(GTK_WINDOW(area.window()), width, height);
        km_test::RunLoopUntil([&] {
            GtkAllocation allocation;
            gtk_widget_get_allocation(area.fixed(), &allocation);
            return allocation.width == width && allocation.height == height;
        });
        toolkit_test::Settle(30);
    };
    const auto shownName = [&](unsigned id) {
        const auto* text = dynamic_cast<V2ORStaticText*>(
            dialog.GetStatusWindow()->GetElementControlByID(static_cast<int>(id)));
        return text ? text->m_text : std::wstring(L"(none)");
    };
    const int cutWidth = dialog.DialogWidth();
    EXPECT_TRUE(EndsCut(shownName(Flow::kConfirmTitleNameID))) << "a 1 px area";

    const struct Step {
        const char* name;
        int width;
        bool whole;
    } steps[] = {{"640 wide: room for the name", 640, true},
                 {"400 wide: no room", 400, false},
                 {"800 wide again", 800, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        resize(step.width, 480);
        V2ORConnectionStatusWindow* window = dialog.GetStatusWindow();
        // The title blocks' names; the confirmation page's large one has the dialog's width.
        for (unsigned id : {Flow::kConfirmTitleNameID, Flow::kProgressNameID})
            EXPECT_EQ(shownName(id) == name, step.whole) << id;
        if (step.whole) {
            EXPECT_EQ(shownName(Flow::kConfirmNameID), name);
        }
        if (step.whole) {
            EXPECT_GT(dialog.DialogWidth(), cutWidth);
            EXPECT_LE(dialog.DialogWidth(), step.width);
        } else {
            EXPECT_EQ(dialog.DialogWidth(), cutWidth);
        }
        EXPECT_EQ(window->m_nActualWidth, dialog.DialogWidth());
        for (unsigned id : {Flow::kOkID, Flow::kConfirmCancelID}) {
            const auto* button = dynamic_cast<V2ORLayoutElement*>(window->GetElementControlByID(static_cast<int>(id)));
            ASSERT_NE(button, nullptr);
            const int left = button->m_nPosX - window->m_nPosX;
            EXPECT_GE(left, 0) << id;
            EXPECT_LE(left + button->m_nActualWidth, dialog.DialogWidth()) << id;
        }
    }
    // The progress page at the last width: its Cancel centred in it, the log as wide as
    // the dialog less 2.
    dialog.SetState(CConnectDlg::STATE_CONNECTING);
    toolkit_test::Settle(30);
    V2ORConnectionStatusWindow* window = dialog.GetStatusWindow();
    const auto* cancel =
        dynamic_cast<V2ORLayoutElement*>(window->GetElementControlByID(static_cast<int>(Flow::kProgressCancelID)));
    ASSERT_NE(cancel, nullptr);
    const int middle = cancel->m_nPosX - window->m_nPosX + cancel->m_nActualWidth / 2;
    EXPECT_NEAR(middle, dialog.DialogWidth() / 2, 8);
    const auto* log = dynamic_cast<V2ORLayoutElement*>(window->GetElementControlByID(static_cast<int>(Flow::kLogID)));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->m_nWidth, dialog.DialogWidth() - 2);
    dialog.Show(0);
}

// A 64 KiB unbroken line held the browser's main thread for seconds in GTK's layout; a
// long handshake grew the log without end.
TEST_F(FlowTest, TheLogCutsLongLinesAndKeepsItsNewestLines)
{
    make(CConnectDlg::STATE_CONNECTING);
    auto* log = find<V2OREdit>(Flow::kLogID);
    ASSERT_NE(log, nullptr);
    flow->Write(CString(std::wstring(65535, L'W').c_str()));
    const std::wstring cut = L"\n" + std::wstring(km::kMaxShownLineCharacters, L'W') + L"\u2026";
    EXPECT_EQ(log->GetText(), L"\r" + cut);

    const int written = V2ORConnectionStatusWindow::kMaxLogLines + 100;
    for (int i = 0; i < written; ++i)
        flow->Write(CString((L"line " + std::to_wstring(i)).c_str()));
    const std::wstring text = log->GetText();
    size_t lines = 1;
    for (wchar_t c : text)
        lines += c == L'\n';
    EXPECT_EQ(lines, static_cast<size_t>(V2ORConnectionStatusWindow::kMaxLogLines));
    EXPECT_EQ(text.substr(0, 10), L"line 100\r\n");
    EXPECT_EQ(text.substr(text.size() - 9), L"\nline 599");
}

// The text view ended no line at VT, FF or NEL and drew them as boxes: the log ends its
// lines where the cut counts them, CR LF as one.
TEST_F(FlowTest, TheLogEndsALineAtEveryLineEnd)
{
    make(CConnectDlg::STATE_CONNECTING);
    auto* log = find<V2OREdit>(Flow::kLogID);
    ASSERT_NE(log, nullptr);
    flow->Write(CString(L"a\vb\fc\u0085d\u2028e\u2029f\rg\r\nh"));
    EXPECT_EQ(log->GetText(), L"\r\na\nb\nc\nd\ne\nf\ng\nh");
}

}  // namespace
