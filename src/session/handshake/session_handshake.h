// CSessionHandshake: the session's text handshake with the host, from the first line
// the client writes to the host's answer. The client writes "DORAVIV" with the session
// id, then a second text (a "0" line, the message version and, when the page allows
// options, one line per option), then reads three-line reply records until the host
// accepts ("OK") or refuses the session. The options the host agreed to end up in the
// option record.
//
// The handshake reads and writes lines through the stream interfaces, and reaches the
// connection context and the controller through IHandshakeActions, so it runs over a
// socket as over memory (tests, fuzzing).
//
// Everything the host sends is bounded: lines by the stream's line limit, reads by the
// stream's own time-out, the whole handshake by a deadline, a message by a number of
// lines and the reply loop by a number of records. Passing a bound fails the handshake
// with a log line.
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "session/handshake/rc_options.h"
#include "transport/kmc_streams.h"

// What the handshake needs from the session's connection and controller.
class IHandshakeActions {
public:
    virtual ~IHandshakeActions() = default;

    // The session was cancelled (polled before each reply record).
    virtual bool IsCancelled() = 0;
    // A connection-log line, and the text of a stream error.
    virtual void ConnLog(const wchar_t* text) = 0;
    virtual void ConnErrorLog(const wchar_t* text) = 0;
    // A catalogue text.
    virtual CString GetMsg(int id) = 0;
    // Every read on the stream from now on ends at this point of the monotonic clock
    // (MonotonicMilliseconds) at the latest; 0 lifts the bound.
    virtual void LimitReads(ULONGLONG deadlineMs) = 0;
    // The host accepted the session: the takeover of the connection may start, and the
    // stream's receive time-out for the session (milliseconds).
    virtual void TryP2P() = 0;
    virtual void SetReceiveTimeout(DWORD milliseconds) = 0;
    // The dialog's stage icon of a checked identity.
    virtual void IconsAuth() = 0;
    // "CONNECTMSG": the host's text as the connecting dialog's title.
    virtual void SetConnectTitle(const CString& title) = 0;
    // After "FAIL": the page goes to the host's redirect address (an absolute http or
    // https address), replacing the whole page.
    virtual void OpenRedirect(const CString& address) = 0;
};

// What the client sends.
struct HandshakeRequest {
    CString sessionId;
    CString msgVersion;
    int qualityMode = 0;   // 0 automatic, 1 low, 2 high, 3 medium, 4 dial-up
    int reqWidth = 0;      // the requested screen; all 0 when none
    int reqHeight = 0;
    int reqBits = 0;
};

// The bounds on what the host sends.
struct HandshakeLimits {
    // The receive time-out of the session once the host has accepted it.
    static constexpr DWORD kSessionReceiveTimeoutMs = 20000;
    // The send time-out of the session once the host has accepted it: only a host that is
    // gone takes nothing for this long. A send waits until a third of the connection's
    // send buffer has left, which on a healthy 56 kbit/s link took up to 29 s (the set-up
    // steps' 20 s ended such sessions).
    static constexpr DWORD kSessionSendTimeoutMs = 120000;

    DWORD deadlineMs = 60000;     // the whole handshake, from the first line written
    int maxMessageLines = 1000;   // lines of one "MSG" record
    int maxReplies = 1000;        // reply records
    DWORD sessionReceiveTimeoutMs = kSessionReceiveTimeoutMs;
    DWORD sessionSendTimeoutMs = kSessionSendTimeoutMs;
};

class CSessionHandshake {
public:
    // options: the session's option record; its supportsoptions field says whether
    // option lines go out. The other fields are set by Run.
    CSessionHandshake(CKMCInputStream& in, CKMCOutputStream& out, IHandshakeActions& actions,
                      _tagRCDORAVIVOPTIONS& options, const HandshakeLimits& limits = HandshakeLimits());
    CSessionHandshake(const CSessionHandshake&) = delete;
    CSessionHandshake& operator=(const CSessionHandshake&) = delete;

    // Runs the handshake: 1 when the host accepted the session, 0 when it refused,
    // spoke something else, a bound passed, the stream failed (its error logged and
    // cleared; not logged once the session was cancelled: the caller's close ended it)
    // or the session was cancelled.
    int Run(const HandshakeRequest& request);

    // The second text: "0", the message version and, when the record's supportsoptions
    // is set, the option lines (setting the flags of the options asked for), then an
    // empty line.
    static CString BuildOptionText(const HandshakeRequest& request, _tagRCDORAVIVOPTIONS& options);
    // Clears (or, for NOBACKBUFFER, sets) the flag of the option that an
    // "OPTIONNOTSUPPORTED" reply names. False when the name matches no option.
    static bool OptionNotSupported(const CString& name, _tagRCDORAVIVOPTIONS& options);
    // An absolute http or https address with a host part and no control character.
    static bool IsAcceptableRedirect(const CString& address);

private:
    enum class Step { Next, Accepted, Refused, Failed };

    Step Reply(const CString& keyword, const CString& line2, CString line3);
    Step Message(const CString& line2, CString line3);
    // One line; false (the error left pending) when the stream failed.
    bool ReadLine(CString& line);
    bool Write(const CString& text);
    // The stream's error, or the deadline that ended it, logged; the error cleared.
    Step StreamFailed();
    bool DeadlinePassed() const;

    CKMCInputStream& m_in;
    CKMCOutputStream& m_out;
    IHandshakeActions& m_actions;
    _tagRCDORAVIVOPTIONS& m_options;
    HandshakeLimits m_limits;
    ULONGLONG m_ullDeadline = 0;
    // Held only for the handshake's length.
    CString m_strRedirect;
};
