// The connecting dialog's contracts without a widget dialog: what a bare CConnectDlg
// answers (a closed dialog on the disconnected page, without stage icons, its log in the
// debug output), the input interface's five stage types and its overloads, and the
// recording owner that the dialog tests report to.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dialogs/connecting_flow_input.h"
#include "platform/system/debug_output.h"
#include "recording_flow_output.h"
#include "transport/kmc_context.h"

namespace {

using dialogs_test::RecordingFlowOutput;

// A bare CConnectDlg takes every setter without effect. It stays on the disconnected page, closed
// and unseen, with no stage icons, every option 0 and no window.
TEST(BareConnectDlg, AnswersAsAClosedDialogWithoutStagesWhateverItIsTold)
{
    CConnectDlg dialog;
    dialog.SetState(CConnectDlg::STATE_READY);
    dialog.Show(1);
    dialog.SetMode(1);
    dialog.SetAutoClose(1);
    dialog.SetShowDetails(1);
    dialog.SetPrinter(1);
    dialog.SetClipboard(1);
    dialog.SetRemember(1);
    dialog.SetIconState(4, 1, 1);

    EXPECT_EQ(dialog.GetState(), CConnectDlg::STATE_DISCONNECTED);
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(dialog.IsVisible(), 0);
    EXPECT_EQ(dialog.GetIconNum(), 0);
    EXPECT_EQ(dialog.GetAutoClose(), 0);
    EXPECT_EQ(dialog.GetShowDetails(), 0);
    EXPECT_EQ(dialog.GetPrinter(), 0);
    EXPECT_EQ(dialog.GetClipboard(), 0);
    EXPECT_EQ(dialog.GetRemember(), 0);
    EXPECT_EQ(dialog.GetWindow(), nullptr);
}

// Collects the debug output of the calling thread's writes.
struct DebugLines {
    // Registers Take with this object as its context; the destructor removes the sink, so the sink
    // never outlives the object it writes into.
    DebugLines() { SetDebugOutputSink(&DebugLines::Take, this); }
    ~DebugLines() { SetDebugOutputSink(nullptr, nullptr); }
    // Casts the context back to the collector and copies the line into lines.
    static void Take(void* context, const char* text) { static_cast<DebugLines*>(context)->lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST(BareConnectDlg, WritesItsLogToTheDebugOutput)
{
    DebugLines debug;
    CConnectDlg dialog;
    // The wide text reaches the sink as UTF-8, in which ô becomes the two bytes C3 B4.
    dialog.Write(CString(L"Connecting to h\u00f4te"));
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"Connecting to h\xc3\xb4te"}));
}

// The least dialog the input interface allows; it records the int forms it receives.
class StubFlow : public IConnectingFlowInputInterface {
public:
    // Each int overload appends its name and arguments to calls; the rest of the interface keeps
    // its own defaults.
    void SetIconState(DWORD type, int flag, int flag2) override
    {
        calls.push_back("SetIconState " + std::to_string(type) + " " + std::to_string(flag) + " " +
                        std::to_string(flag2));
    }
    void Show(int show) override { calls.push_back("Show " + std::to_string(show)); }
    void SetMode(int mode) override { calls.push_back("SetMode " + std::to_string(mode)); }
    void SetClipboard(int on) override { calls.push_back("SetClipboard " + std::to_string(on)); }
    void SetRemember(int on) override { calls.push_back("SetRemember " + std::to_string(on)); }
    void SetPrinter(int on) override { calls.push_back("SetPrinter " + std::to_string(on)); }
    void EnablePrinter(int on) override { calls.push_back("EnablePrinter " + std::to_string(on)); }
    // GetState always answers connecting.
    State GetState() override { return STATE_CONNECTING; }
    // Create, Update and SetTaskStatus are empty; they are overridden only because the interface
    // requires it.
    void Create(void*, GtkWidget*, CString, State) override {}
    void Update(bool) override {}
    void SetTaskStatus(int, TaskStatus) override {}

    // The reports in the order they were received.
    std::vector<std::string> calls;
};

// These are the interface's own answers, since StubFlow overrides none of these getters: five
// stage types, closed, options 0 and no window.
TEST(ConnectingFlowInput, HasFiveStageTypesAndKeepsTheBareAnswers)
{
    StubFlow stub;
    IConnectingFlowInputInterface& flow = stub;
    EXPECT_EQ(flow.GetIconNum(), 5);
    EXPECT_FALSE(flow.IsOpen());
    EXPECT_EQ(flow.GetAutoClose(), 0);
    EXPECT_EQ(flow.GetPrinter(), 0);
    EXPECT_EQ(flow.GetClipboard(), 0);
    EXPECT_EQ(flow.GetRemember(), 0);
    EXPECT_EQ(flow.GetWindow(), nullptr);
}

TEST(ConnectingFlowInput, IntArgumentsReachTheIntFormsAndTheBoolFormsDoNothing)
{
    StubFlow stub;
    IConnectingFlowInputInterface& flow = stub;
    flow.SetIconState(4, 1, 1);
    flow.Show(1);
    flow.SetMode(0);
    flow.SetClipboard(1);
    flow.SetRemember(0);
    flow.SetPrinter(1);
    flow.EnablePrinter(0);
    // The bool arguments pick the bool overloads, which record nothing. SetShowDetails and
    // SetAutoClose have no override at all, so only the seven int calls appear.
    flow.SetIconState(4, true, true);
    flow.Show(true);
    flow.SetMode(true);
    flow.SetClipboard(true);
    flow.SetRemember(true);
    flow.SetPrinter(true);
    flow.EnablePrinter(true);
    flow.SetShowDetails(true);
    flow.SetAutoClose(true);
    EXPECT_EQ(stub.calls, (std::vector<std::string>{"SetIconState 4 1 1", "Show 1", "SetMode 0", "SetClipboard 1",
                                                    "SetRemember 0", "SetPrinter 1", "EnablePrinter 0"}));
}

// With five types the context's failure marks fall on identity (3) and printer (4).
TEST(ConnectingFlowInput, FailureMarksOfTheContextFallOnIdentityAndPrinter)
{
    // Allocated with new because the context deletes it.
    auto* stub = new StubFlow;
    CKMContext context;
    context.m_pConnectDlg = stub;  // the context owns it
    // IconsError(0) sends two stage updates, in order: type 3 with 0 0, then type 4 with 1 1.
    context.IconsError(0);
    EXPECT_EQ(stub->calls, (std::vector<std::string>{"SetIconState 3 0 0", "SetIconState 4 1 1"}));
}

TEST(RecordingFlowOutput, KeepsEachReportWithItsArgumentsAndThread)
{
    RecordingFlowOutput output;
    std::vector<std::string> answered;
    // onCall sees each report as it is made, in the same text that Calls keeps.
    output.record.onCall = [&](const std::string& report) { answered.push_back(report); };
    IConnectingFlowOutputInterface& owner = output;
    // A true argument is recorded as 1.
    owner.ConnectionOptionsChange(103, true);
    owner.OnCancel(1);
    owner.OnContinue(0);
    owner.OnShowDetails(2);
    owner.OnClose(3);
    owner.OnShow(false);
    // A report made on another thread gets OFF-GUI-THREAD appended.
    std::thread([&] { owner.OnShow(true); }).join();
    const std::vector<std::string> expected = {
        "ConnectionOptionsChange 103 1", "OnCancel 1", "OnContinue 0", "OnShowDetails 2",
        "OnClose 3", "OnShow 0", "OnShow 1 OFF-GUI-THREAD"};
    EXPECT_EQ(output.Calls(), expected);
    EXPECT_EQ(answered, expected);
    // Clear empties the record.
    output.record.Clear();
    EXPECT_TRUE(output.Calls().empty());
}

}  // namespace
