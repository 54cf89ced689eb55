// The connect sequence's order, log lines and results over recorded steps: direct path
// first or the relay, "SETCID", errors that stay pending or are logged, and cancels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "transport/connect_sequence.h"

namespace {

// Keeps only the low byte of each wide character, which is enough for the ASCII the expectations
// use.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// Leaves a pending exception, as a failing socket step would, for the sequence under test to find.
void Raise(const wchar_t* text)
{
    CKMCException::SetException(new CKMCException(CString(text)));
}

// Appends each call to calls in the order made, and its public fields choose how the direct path,
// the relay and SETCID turn out, and when a cancel arrives.
class RecordedSteps : public IConnectSequenceSteps {
public:
    std::vector<std::string> calls;
    bool directFirst = false;
    bool directResult = false;
    const wchar_t* directError = nullptr;  // raised by a failed direct attempt
    bool relayResult = true;
    const wchar_t* relayError = nullptr;   // raised by a failed relay attempt
    bool setCid = false;
    const wchar_t* setCidError = nullptr;
    const char* cancelAt = nullptr;        // the step during which a drop arrives
    bool cancelled = false;
    bool mainConnected = false;
    // The fake socket is only an address that is distinct and non-null, used to compare against
    // the sequence's result.
    CKMCSocket* const socket = reinterpret_cast<CKMCSocket*>(this);

    void ConnLog(const wchar_t* text) override { calls.push_back("log " + Narrow(text)); }
    void ConnErrorLog(const wchar_t* text) override { calls.push_back("error " + Narrow(text)); }
    // Returns the message id as text, so "log 235" means that message 235 was logged.
    CString GetMsg(int id) override { return CString(std::to_wstring(id).c_str()); }
    bool IsCancelled() override { return cancelled; }
    void ClearCancel() override { cancelled = false; }
    void SetConnecting(bool connecting) override { calls.push_back(connecting ? "connecting" : "done"); }
    void PrepareAttempt() override { Step("prepare"); }
    bool DirectPathFirst() override { return directFirst; }
    bool TryDirectPath() override
    {
        Step("direct");
        if (!directResult && directError)
            Raise(directError);
        mainConnected = directResult;
        return directResult;
    }
    bool MainSocketConnected() override { return mainConnected; }
    bool ConnectRelay() override
    {
        // A pending error stops the relay's reads at once, as on a socket.
        const bool ok = relayResult && !CKMCException::GetException();
        Step(ok ? "relay" : "relay failed");
        if (!ok && relayError)
            Raise(relayError);
        mainConnected = ok;
        return ok;
    }
    CString MainSocketErrorText() override { return CString(L"Connection refused."); }
    bool AnnouncesConnectionId() override { return setCid; }
    void SendSetCid() override
    {
        Step("SETCID");
        if (setCidError)
            Raise(setCidError);
    }
    CKMCSocket* FinishAttempt(bool keep) override
    {
        calls.push_back(keep ? "keep" : "delete");
        // The socket is returned only when the sequence asks to keep it, and null otherwise.
        return keep ? socket : nullptr;
    }

private:
    // When cancelAt names the step, cancelled is set during that step, as if a drop had arrived
    // mid-step.
    void Step(const char* name)
    {
        calls.push_back(name);
        if (cancelAt && std::string(cancelAt) == name)
            cancelled = true;
    }
};

class ConnectSequenceTest : public ::testing::Test {
protected:
    // The pending exception is static, so it is cleared on both sides of each test to keep tests
    // from leaking into each other.
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override { CKMCException::ClearException(); }
};

// These calls come first in every case: logs 457 and 236, the connecting flag, and prepare.
const std::vector<std::string> kStart = {"log 457 1.0.0.387", "log ", "connecting", "prepare", "log 236"};

TEST_F(ConnectSequenceTest, SequencesTable)
{
    const struct {
        const char* name;
        void (*setup)(RecordedSteps&);
        bool socket;
        std::vector<std::string> calls;  // after kStart
        const char* pending;             // left for the caller
    } cases[] = {
        {"relay only", [](RecordedSteps&) {}, true, {"relay", "done", "keep"}, nullptr},
        {"relay with SETCID", [](RecordedSteps& s) { s.setCid = true; }, true,
         {"relay", "SETCID", "done", "keep"}, nullptr},
        {"relay fails, error stays pending",
         [](RecordedSteps& s) {
             // A failed relay logs 235 and the main socket's error text, and its error stays
             // pending for the caller.
             s.relayResult = false;
             s.relayError = L"Error occurred: Connection refused.";
         },
         false, {"relay failed", "log 235", "log Connection refused.", "done", "delete"},
         "Error occurred: Connection refused."},
        {"direct path first and kept", [](RecordedSteps& s) { s.directFirst = s.directResult = true; }, true,
         {"direct", "done", "keep"}, nullptr},
        {"failed direct path falls back to the relay cleanly",
         [](RecordedSteps& s) {
             s.directFirst = true;
             // Because "relay" follows in the expected calls, the direct path's error must be
             // logged and cleared before the relay runs.
             s.directError = L"Error occurred: Connection closed.";
         },
         true, {"direct", "error Error occurred: Connection closed.", "relay", "done", "keep"}, nullptr},
        {"SETCID that fails is logged, the socket kept",
         [](RecordedSteps& s) {
             s.setCid = true;
             // A failed SETCID is logged as an error but still keeps the socket and leaves nothing
             // pending.
             s.setCidError = L"Error occurred: Connection lost.";
         },
         true, {"relay", "SETCID", "log 235", "error Error occurred: Connection lost.", "done", "keep"}, nullptr},
        {"cancel during the direct path skips the relay",
         [](RecordedSteps& s) {
             s.directFirst = true;
             // A cancel during the direct path skips the relay and gives log 431 and delete after
             // "done".
             s.cancelAt = "direct";
         },
         false, {"direct", "done", "log 431", "delete"}, nullptr},
        {"cancel after the relay connected gives no socket", [](RecordedSteps& s) { s.cancelAt = "relay"; }, false,
         {"relay", "done", "log 431", "delete"}, nullptr},
        {"cancel that failed the relay",
         [](RecordedSteps& s) {
             // A relay that fails while a cancel arrives logs both the failure and the cancel, and
             // its error still stays pending.
             s.cancelAt = "relay failed";
             s.relayResult = false;
             s.relayError = L"Error occurred: Aborted.";
         },
         false, {"relay failed", "log 235", "log Connection refused.", "done", "log 431", "delete"},
         "Error occurred: Aborted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case as well, so a pending error from one row cannot fail the relay in the
        // next.
        CKMCException::ClearException();
        RecordedSteps steps;
        c.setup(steps);
        CKMCSocket* result = RunConnectSequence(steps);
        EXPECT_EQ(result, c.socket ? steps.socket : nullptr);
        std::vector<std::string> expected = kStart;
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(steps.calls, expected);
        CKMCException* pending = CKMCException::GetException();
        EXPECT_EQ(pending ? Narrow(pending->GetMessageW()) : std::string("<none>"),
                  c.pending ? std::string(c.pending) : std::string("<none>"));
        // The flag being false after the run shows that the sequence called ClearCancel, even in
        // the cases that were cancelled.
        EXPECT_FALSE(steps.cancelled);  // cleared at the end
    }
}

}  // namespace
