#include "transport/connect_sequence.h"

#include "base/kmc_exception.h"

namespace {

constexpr int kMsgConnectionFailed = 235;
constexpr int kMsgConnecting = 236;
constexpr int kMsgOperationCancelled = 431;
constexpr int kMsgClientVersion = 457;

// Logs the pending error's text (when it has one) and clears the slot; false when none.
bool LogAndClearPendingError(IConnectSequenceSteps& steps)
{
    CKMCException* pending = CKMCException::GetException();
    if (!pending)
        return false;
    const CString message = pending->GetMessageW();
    if (!message.IsEmpty())
        steps.ConnErrorLog(message);
    CKMCException::ClearException();
    return true;
}

}  // namespace

CKMCSocket* RunConnectSequence(IConnectSequenceSteps& steps)
{
    steps.ClearCancel();
    steps.ConnLog(steps.GetMsg(kMsgClientVersion) + CString(L" ") + CString(kClientVersion));
    steps.ConnLog(L"");
    steps.SetConnecting(true);
    steps.PrepareAttempt();
    steps.ConnLog(steps.GetMsg(kMsgConnecting));

    bool connected = false;
    if (steps.DirectPathFirst()) {
        // The fall-back to the relay must not inherit the direct path's error: with it
        // pending, the relay's reads would stop at once and the fall-back fail too.
        if (!steps.TryDirectPath())
            LogAndClearPendingError(steps);
    }
    if (!steps.IsCancelled()) {
        connected = steps.MainSocketConnected() || steps.ConnectRelay();
        if (!connected) {
            // The error stays pending for the caller.
            steps.ConnLog(steps.GetMsg(kMsgConnectionFailed));
            const CString text = steps.MainSocketErrorText();
            if (!text.IsEmpty())
                steps.ConnLog(text);
        } else {
            if (steps.AnnouncesConnectionId())
                steps.SendSetCid();
            // An error of the line above or from before: the connection stands all the same.
            if (CKMCException::GetException()) {
                steps.ConnLog(steps.GetMsg(kMsgConnectionFailed));
                LogAndClearPendingError(steps);
            }
        }
    }

    steps.SetConnecting(false);
    // A socket that a drop aborted is of no use to the session: a cancel that has
    // arrived by now gives no socket.
    if (steps.IsCancelled()) {
        steps.ConnLog(steps.GetMsg(kMsgOperationCancelled));
        connected = false;
    }
    CKMCSocket* result = steps.FinishAttempt(connected);
    steps.ClearCancel();
    return result;
}
