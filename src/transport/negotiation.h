// CNatNegotiation: the client side of the NAT-traversal negotiation on a control link.
// It sends the "NATUDP" request, reads the remote end's reply groups and option list
// (first phase), checks the negotiated method, then follows the remote end's commands
// (second phase) until one of them yields a direct connection that is kept, the link
// fails, or the user cancels. The socket work behind the commands (connecting out,
// listening, the matchmaker rendezvous, taking the session over) belongs to the caller,
// reached through INegotiationActions, so that the line reader can run over any pair of
// streams (a socket, a memory block in tests and fuzzing).
//
// Every read is bounded: the negotiation asks the link for a read time-out before its
// first read, and a silent remote end fails the read (an error end).
#pragma once

#include <cstddef>

#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "transport/kmc_streams.h"
#include "transport/negotiation_wire.h"

// What the negotiation needs from the connection context and the direct-path code.
class INegotiationActions {
public:
    virtual ~INegotiationActions() = default;

    // Bounds every following read on the control link (milliseconds).
    virtual void SetReadTimeout(DWORD milliseconds) = 0;
    // The user's cancel has arrived.
    virtual bool IsCancelled() = 0;
    // A connection-log line, and the text of a pending error.
    virtual void ConnLog(const wchar_t* text) = 0;
    virtual void ConnErrorLog(const wchar_t* text) = 0;
    // A catalogue text.
    virtual CString GetMsg(int id) = 0;

    // "MMTIMEO": the matchmaker's new time-out (1 second or more, fits in milliseconds).
    virtual void SetMatchmakerTimeout(int seconds) = 0;
    // "SSLSESSION": the DER bytes of the session to offer to the direct connection, and
    // the sender's clock (seconds since 1970) when it sent them, when that line was a number.
    virtual void OfferSslSession(const unsigned char* der, size_t length, bool hasSenderTime,
                                 long long senderTime) = 0;

    // The attempts; each returns true when a connected direct socket stands.
    virtual bool ConnectOut(const TcpConnCommand& command) = 0;
    // Opens the listening socket; false refuses ("FAIL" goes back). address is in
    // network byte order, port in host order.
    virtual bool StartListen(const TryListenCommand& command, DWORD* address, WORD* port) = 0;
    // After the listen answer went out: waits for the host within the command's time-out.
    virtual bool AcceptListen(const TryListenCommand& command) = 0;
    // Closes the listening socket when the answer could not be sent.
    virtual void StopListen() = 0;
    // The matchmaker rendezvous (attempt counts from 1).
    virtual bool Rendezvous(int attempt) = 0;
    // A direct socket came up: true keeps it and ends the negotiation (takeover level 0,
    // or the running session was taken over); false goes on with the next command.
    virtual bool ClaimDirect() = 0;
};

enum class NegotiationEnd {
    Success,  // close the control link: a direct socket was kept, or the user cancelled
    Failure,  // the remote end refused or spoke something else
    Error,    // the link failed; its error was logged (when reporting) and cleared
};

class CNatNegotiation {
public:
    // The read bound used when the caller sets none.
    static constexpr DWORD kDefaultReadTimeoutMs = 20000;
    // The option list ends with "-DONE" within this many lines.
    static constexpr int kMaxOptionLines = 64;

    // report: log the remote end's texts and pending errors (the foreground attempt).
    CNatNegotiation(CKMCInputStream& in, CKMCOutputStream& out, INegotiationActions& actions, int report,
                    DWORD readTimeoutMs = kDefaultReadTimeoutMs);
    CNatNegotiation(const CNatNegotiation&) = delete;
    CNatNegotiation& operator=(const CNatNegotiation&) = delete;

    // Sends the request and runs both phases to their end.
    NegotiationEnd Run(const NatUdpRequest& request);

    // State that tests look at.
    const CString& Method() const { return m_strMethod; }
    bool SyncWanted() const { return m_bSync; }
    int Rendezvous() const { return m_nRendezvous; }

private:
    enum class Step { Next, Success, Failure, Error };

    Step FirstPhase();
    Step ReadOptionList();
    Step SecondPhase();
    Step Command(const CString& line);
    Step SslSession();
    Step MatchmakerTimeout();
    Step TcpConn();
    Step TryListen();
    Step GoMatchmaker();
    Step Attempted(bool connected);
    // Reads one line; false when an error is pending afterwards.
    bool ReadLine(CString* line);
    // Exactly length bytes; false when they did not all arrive.
    bool ReadExact(unsigned char* buffer, size_t length);
    // Sends; false when an error is pending afterwards.
    bool Send(const CString& text);
    bool SendBytes(unsigned char* data, int length);
    NegotiationEnd Finish(Step step);

    CKMCInputStream& m_in;
    CKMCOutputStream& m_out;
    INegotiationActions& m_actions;
    int m_bReport;
    DWORD m_dwReadTimeoutMs;
    CString m_strMethod;
    bool m_bSync = false;
    int m_nRendezvous = 0;
};
