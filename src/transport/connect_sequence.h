// The order of the connect sequence that makes a session's main connection: direct
// path first (takeover level 0 with NAT traversal), else the relay (directly or through
// the browser's proxy, then the raw-SSL request), then "SETCID" for a later takeover.
// The context carries out each step on its sockets under its lock; this unit holds the
// order, the log lines and what a pending error or a cancel does to the result, so that
// it can be checked without a network.
#pragma once

#include "base/cstring.h"

class CKMCSocket;

// The steps, as the connection context carries them out.
class IConnectSequenceSteps {
public:
    virtual ~IConnectSequenceSteps() = default;

    virtual void ConnLog(const wchar_t* text) = 0;
    virtual void ConnErrorLog(const wchar_t* text) = 0;
    virtual CString GetMsg(int id) = 0;
    // The cancel flag that a drop raises before it aborts a socket.
    virtual bool IsCancelled() = 0;
    virtual void ClearCancel() = 0;
    virtual void SetConnecting(bool connecting) = 0;

    // Forces raw SSL off without SSL; closes, waits for and deletes what an earlier
    // attempt left (control and direct sockets, takeover thread), frees the cached
    // session and makes the new main socket.
    virtual void PrepareAttempt() = 0;
    // NAT traversal allowed and takeover level 0.
    virtual bool DirectPathFirst() = 0;
    // The direct-path attempt; true when its socket became the main socket.
    virtual bool TryDirectPath() = 0;
    virtual bool MainSocketConnected() = 0;
    // Connects the main socket through the relay and runs the raw-SSL request on it.
    virtual bool ConnectRelay() = 0;
    virtual CString MainSocketErrorText() = 0;
    // Takeover level above 0: the relay connection announces its connection id.
    virtual bool AnnouncesConnectionId() = 0;
    virtual void SendSetCid() = 0;
    // keep: the main socket is marked as the main connection and returned; otherwise it
    // is deleted and null returned.
    virtual CKMCSocket* FinishAttempt(bool keep) = 0;
};

// The version that the first log line names.
inline constexpr wchar_t kClientVersion[] = L"1.0.0.387";

// Runs the sequence; the connected main socket (the caller then owns it) or null, with
// the first error left pending in the calling thread's slot when the relay failed.
CKMCSocket* RunConnectSequence(IConnectSequenceSteps& steps);
