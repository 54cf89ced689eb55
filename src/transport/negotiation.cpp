/*
 * Runs the negotiation as a chain of Step values. Run sends the request, then FirstPhase reads
 * three-line groups until an OK or FAIL, answering an OPTIONS group with the client's option list.
 * Run then requires the XTCPv1 method, and SecondPhase passes one command line at a time to
 * Command. The streams never throw, so a failed read or write is detected by the thread's pending
 * CKMCException, tested after each call. Finish turns the last Step into a NegotiationEnd and
 * clears that exception on an Error end.
 */
#include "transport/negotiation.h"

#include <climits>
#include <vector>

#include "base/kmc_exception.h"

namespace {

constexpr int kUndecipherableDataMsg = 400;
// Clocks beyond the year 9999 are no clocks.
constexpr long long kMaxSenderTime = 253402300799LL;

// Most steps test this right after a stream call, because the call's own return value does not
// show a failure.
bool ErrorPending()
{
    return CKMCException::GetException() != nullptr;
}

}  // namespace

CNatNegotiation::CNatNegotiation(CKMCInputStream& in, CKMCOutputStream& out, INegotiationActions& actions,
                                 int report, DWORD readTimeoutMs)
    : m_in(in), m_out(out), m_actions(actions), m_bReport(report), m_dwReadTimeoutMs(readTimeoutMs)
{
}

bool CNatNegotiation::ReadLine(CString* line)
{
    *line = m_in.ReadIS();
    // ReadIS returns an unspecified line on failure, so the line is usable only when this returns
    // true.
    return !ErrorPending();
}

bool CNatNegotiation::ReadExact(unsigned char* buffer, size_t length)
{
    size_t got = 0;
    // Read may return fewer bytes than asked, so this loops; each request is capped at INT_MAX
    // because Read takes an int. Callers test ErrorPending again to tell a failed link (Error)
    // from a stream that ended early (Failure).
    while (got < length) {
        const size_t want = length - got;
        const int n = m_in.Read(buffer + got, static_cast<int>(want > INT_MAX ? INT_MAX : want));
        if (n <= 0 || ErrorPending())
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CNatNegotiation::Send(const CString& text)
{
    m_out.WriteOS(text);
    return !ErrorPending();
}

bool CNatNegotiation::SendBytes(unsigned char* data, int length)
{
    m_out.Write(data, length);
    return !ErrorPending();
}

NegotiationEnd CNatNegotiation::Run(const NatUdpRequest& request)
{
    m_actions.SetReadTimeout(m_dwReadTimeoutMs);
    // Clears the parsed state first, so that Method, SyncWanted and Rendezvous describe this run
    // only.
    m_strMethod.Empty();
    m_bSync = false;
    m_nRendezvous = 0;

    if (!Send(BuildNatUdpRequest(request)))
        return Finish(Step::Error);
    // A cancel before the first phase skips it; m_strMethod is then empty, so the method check
    // below ends in Failure.
    if (!m_actions.IsCancelled()) {
        const Step first = FirstPhase();
        if (first != Step::Next)
            return Finish(first);
    }
    if (!EqualsNoCaseAscii(m_strMethod, kMethodXtcp))
        return Finish(Step::Failure);
    // A cancel after the method check ends as Success, which tells the caller to close the control
    // link.
    if (m_actions.IsCancelled())
        return Finish(Step::Success);
    return Finish(SecondPhase());
}

NegotiationEnd CNatNegotiation::Finish(Step step)
{
    switch (step) {
    case Step::Success:
        return NegotiationEnd::Success;
    case Step::Error:
        // The text is logged only when reporting and non-empty, but the pending exception is
        // cleared on every Error end, so the thread's next stream call starts clean.
        if (CKMCException* pending = CKMCException::GetException()) {
            const CString message = pending->GetMessageW();
            if (m_bReport && !message.IsEmpty())
                m_actions.ConnErrorLog(message);
        }
        CKMCException::ClearException();
        return NegotiationEnd::Error;
    // Run never passes Next here; it falls through to Failure with the rest.
    case Step::Next:
    case Step::Failure:
        break;
    }
    return NegotiationEnd::Failure;
}

CNatNegotiation::Step CNatNegotiation::FirstPhase()
{
    for (;;) {
        // Every group is exactly three lines whatever the keyword, so unused lines are read and
        // dropped; for example METHOD, XTCPv1 and a blank line store XTCPv1 as the method.
        CString keyword, second, third;
        if (!ReadLine(&keyword) || !ReadLine(&second) || !ReadLine(&third))
            return Step::Error;
        if (keyword == L"FAIL") {
            if (m_bReport)
                m_actions.ConnLog(second);
            return Step::Failure;
        }
        if (keyword == L"OK") {
            if (m_bReport && !second.IsEmpty())
                m_actions.ConnLog(second);
            return Step::Next;
        }
        if (keyword == L"MSG") {
            if (m_bReport)
                m_actions.ConnLog(second);
        } else if (keyword == L"OPTIONS") {
            const Step options = ReadOptionList();
            if (options != Step::Next)
                return options;
        } else if (keyword == L"METHOD") {
            // A later METHOD group replaces an earlier one; only the last one before OK is
            // checked.
            m_strMethod = second;
        } else {
            if (m_bReport)
                m_actions.ConnLog(m_actions.GetMsg(kUndecipherableDataMsg));
            return Step::Failure;
        }
        // A cancel ends the phase as an "OK" would; the method check decides what follows.
        if (m_actions.IsCancelled())
            return Step::Next;
    }
}

CNatNegotiation::Step CNatNegotiation::ReadOptionList()
{
    // The client's own option list goes out before the remote end's list is read.
    if (!Send(CString(kOptionsAnswer)))
        return Step::Error;
    for (int i = 0; i < kMaxOptionLines; ++i) {
        CString line;
        if (!ReadLine(&line))
            return Step::Error;
        if (line == L"-DONE")
            return Step::Next;
        // A -SYNC line anywhere before -DONE makes GoMatchmaker send SYNC before each rendezvous;
        // any other line is ignored.
        if (line == L"-SYNC")
            m_bSync = true;
    }
    // A list that never ends is no list this client can follow.
    return Step::Failure;
}

CNatNegotiation::Step CNatNegotiation::SecondPhase()
{
    for (;;) {
        CString line;
        if (!ReadLine(&line))
            return Step::Error;
        const Step step = Command(line);
        if (step != Step::Next)
            return step;
        // A cancel between commands ends as Success, closing the control link.
        if (m_actions.IsCancelled())
            return Step::Success;
    }
}

CNatNegotiation::Step CNatNegotiation::Command(const CString& line)
{
    if (line == L"SSLSESSION")
        return SslSession();
    if (line == L"MMTIMEO")
        return MatchmakerTimeout();
    if (line == L"TCPCONN")
        return TcpConn();
    // NOPORTOPEN carries no payload and changes nothing.
    if (line == L"NOPORTOPEN")
        return Step::Next;
    if (line == L"TRYLISTEN")
        return TryListen();
    if (line == L"GOMM")
        return GoMatchmaker();
    if (line == L"PING")
        return Send(CString(kPongLine)) ? Step::Next : Step::Error;
    // An unknown command ends the whole negotiation as Failure instead of being skipped.
    return Step::Failure;
}

CNatNegotiation::Step CNatNegotiation::SslSession()
{
    CString lengthLine, timeLine;
    if (!ReadLine(&lengthLine) || !ReadLine(&timeLine))
        return Step::Error;
    long long length = 0;
    // A length outside 1..64 KiB leaves the stream out of step: nothing is allocated.
    if (!ParseDecimalLine(lengthLine, 1, kMaxOfferedSessionBytes, &length))
        return Step::Failure;
    long long senderTime = 0;
    // An unreadable clock leaves the session's age as it came.
    const bool hasSenderTime = ParseDecimalLine(timeLine, 0, kMaxSenderTime, &senderTime);
    // For example, a length line of 70000 is above 65536, so it ends in Failure before this
    // allocation.
    std::vector<unsigned char> der(static_cast<size_t>(length));
    if (!ReadExact(der.data(), der.size()))
        return ErrorPending() ? Step::Error : Step::Failure;
    // The vector is freed when this returns, so OfferSslSession sees the bytes only during the
    // call.
    m_actions.OfferSslSession(der.data(), der.size(), hasSenderTime, senderTime);
    return Step::Next;
}

CNatNegotiation::Step CNatNegotiation::MatchmakerTimeout()
{
    CString line;
    if (!ReadLine(&line))
        return Step::Error;
    long long seconds = 0;
    // 0 (or no number) changes nothing; so does a value whose milliseconds do not fit.
    if (ParseDecimalLine(line, 1, INT_MAX / 1000, &seconds))
        m_actions.SetMatchmakerTimeout(static_cast<int>(seconds));
    return Step::Next;
}

CNatNegotiation::Step CNatNegotiation::TcpConn()
{
    unsigned char payload[kTcpConnPayloadBytes];
    if (!ReadExact(payload, sizeof payload))
        return ErrorPending() ? Step::Error : Step::Failure;
    return Attempted(m_actions.ConnectOut(ParseTcpConn(payload)));
}

CNatNegotiation::Step CNatNegotiation::TryListen()
{
    unsigned char payload[kTryListenPayloadBytes];
    if (!ReadExact(payload, sizeof payload))
        return ErrorPending() ? Step::Error : Step::Failure;
    const TryListenCommand command = ParseTryListen(payload);
    DWORD address = 0;
    WORD port = 0;
    if (!m_actions.StartListen(command, &address, &port))
        return Send(CString(kListenRefusal)) ? Step::Next : Step::Error;
    unsigned char answer[kListenAnswerBytes];
    BuildListenAnswer(address, port, answer);
    if (!SendBytes(answer, sizeof answer)) {
        // The listening socket that StartListen opened is closed before the Error end.
        m_actions.StopListen();
        return Step::Error;
    }
    return Attempted(m_actions.AcceptListen(command));
}

CNatNegotiation::Step CNatNegotiation::GoMatchmaker()
{
    if (m_bSync && !Send(CString(kSyncLine)))
        return Step::Error;
    // Counts rendezvous across the run, so the first attempt passes 1.
    ++m_nRendezvous;
    return Attempted(m_actions.Rendezvous(m_nRendezvous));
}

CNatNegotiation::Step CNatNegotiation::Attempted(bool connected)
{
    // A connected socket that ClaimDirect declines is no end: the next command follows.
    if (connected && m_actions.ClaimDirect())
        return Step::Success;
    return Step::Next;
}
