/*
 * Runs the client side of the session's text handshake over the given streams. Run checks the
 * session id and message version, sets one deadline for every read, writes the "DORAVIV" line and
 * the option text from BuildOptionText, then reads three-line reply records and hands each to
 * Reply until a step other than Next ends the loop. The option record passed to the constructor is
 * shared state: BuildOptionText sets the requested flags, and CONNTYPE and OPTIONNOTSUPPORTED
 * replies change them afterwards. Every stream failure goes through StreamFailed, which logs it
 * and clears the pending exception.
 */
#include "session/handshake/session_handshake.h"

#include <atomic>
#include <iterator>
#include <string>

#include "base/kmc_exception.h"
#include "platform/time/monotonic_time.h"

namespace {

// Catalogue texts.
constexpr int kMsgAuthenticating = 219;
constexpr int kMsgConnected = 258;
constexpr int kMsgReadyState = 83;
constexpr int kMsgRefused = 365;
constexpr int kMsgUndecipherable = 400;

// A C0 control character or DEL anywhere in the text (embedded zeros included): in a
// line written to the host it would add lines of its own.
bool HasControlCharacter(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        // 0x7F is DEL; characters 0x80 to 0x9F pass this test, unlike in IsAcceptableRedirect.
        if ((c >= 0 && c < 0x20) || c == 0x7F)
            return true;
    }
    return false;
}

// Example: StartsWith(L"REQSCREEN:800:600", L"REQSCREEN") compares the first 9 characters,
// "REQSCREEN", and matches.
bool StartsWith(const CString& text, const wchar_t* prefix)
{
    return text.Left(static_cast<int>(std::char_traits<wchar_t>::length(prefix))) == prefix;
}

// Example: Numbered(L"more than ", 1000, L" replies") gives "more than 1000 replies";
// std::to_wstring keeps the minus sign of a negative number.
CString Numbered(const wchar_t* before, long long number, const wchar_t* after)
{
    return CString((std::wstring(before) + std::to_wstring(number) + after).c_str());
}

// The option lines of the second text, in the order the host expects them; the
// quality line and the requested screen come between them where marked.
const wchar_t* const kLinesBeforeQuality[] = {
    L"OPTION:PERMISSION\n",    L"OPTION:SMALLINITPACKET\n", L"OPTION:MOUSEWHEEL\n",  L"OPTION:CHAT\n",
    L"OPTION:SENDCONNTYPE\n",  L"OPTION:MEASUREBANDWIDTH2\n", L"OPTION:WANTMOVESBB\n", L"OPTION:PROGRESSIVECHAN\n",
    L"OPTION:WANTMOVES\n",     L"OPTION:PRINTERFONTS\n",    L"OPTION:BITFIELDS\n",   L"OPTION:ACCEPTREDIRECTS\n",
    L"OPTION:DRAWMODE\n",      L"OPTION:CONNECTMSGS\n",     L"OPTION:PRINTEREXT2\n", L"OPTION:RFSDRIVEMAP\n",
    L"OPTION:QUALITYCTRL\n"};

// By quality mode 0 to 4; no line for another mode.
const wchar_t* const kQualityLines[] = {
    L"OPTION:DEFAULTQUALITY:AUTO\n", L"OPTION:DEFAULTQUALITY:LOW\n", L"OPTION:DEFAULTQUALITY:HIGH\n",
    L"OPTION:DEFAULTQUALITY:MEDIUM\n", L"OPTION:DEFAULTQUALITY:DIALUP\n"};

// Sent after the quality line, or straight after QUALITYCTRL when the mode has no quality line.
const wchar_t* const kLinesBeforeScreen[] = {L"OPTION:QUALITYSCALE\n", L"OPTION:CURSORCACHE:32\n",
                                             L"OPTION:QUALITYDIALUP\n", L"OPTION:MONITOREX\n",
                                             L"OPTION:LASERPOINTER\n", L"OPTION:MSGBOX\n"};

// Always the last option line, after the optional REQSCREEN line.
const wchar_t* const kLastLine = L"OPTION:REMOTEPRINT\n";

// The flags of a client that sends its options: every option it asks for, except view
// only (0 until the host says otherwise) and PRINTEREXT2 (kept at 0).
std::atomic<int> _tagRCDORAVIVOPTIONS::*const kRequestedFlags[] = {
    &_tagRCDORAVIVOPTIONS::SMALLINITPACKET, &_tagRCDORAVIVOPTIONS::REQSCREEN,
    &_tagRCDORAVIVOPTIONS::MOUSEWHEEL,      &_tagRCDORAVIVOPTIONS::CHAT,
    &_tagRCDORAVIVOPTIONS::BACKBUFFER,      &_tagRCDORAVIVOPTIONS::PROGRESSIVECHAN,
    &_tagRCDORAVIVOPTIONS::WANTMOVES,       &_tagRCDORAVIVOPTIONS::PRINTERFONTS,
    &_tagRCDORAVIVOPTIONS::QUALITYCTRL,     &_tagRCDORAVIVOPTIONS::QUALITYSCALE,
    &_tagRCDORAVIVOPTIONS::QUALITYDIALUP,   &_tagRCDORAVIVOPTIONS::DRAWMODE,
    &_tagRCDORAVIVOPTIONS::CONNECTMSGS,     &_tagRCDORAVIVOPTIONS::RFSDRIVEMAP,
    &_tagRCDORAVIVOPTIONS::MONITOREX,       &_tagRCDORAVIVOPTIONS::LASERPOINTER,
    &_tagRCDORAVIVOPTIONS::MSGBOX,          &_tagRCDORAVIVOPTIONS::REMOTEPRINT,
    &_tagRCDORAVIVOPTIONS::PERMISSION};

// Ties a name in a host reply to a flag of the option record through a pointer to member, so one
// loop can change any flag.
struct OptionName {
    const wchar_t* name;
    std::atomic<int> _tagRCDORAVIVOPTIONS::*flag;
};

// "OPTIONNOTSUPPORTED": names compared whole.
const OptionName kExactNames[] = {
    {L"SMALLINITPACKET", &_tagRCDORAVIVOPTIONS::SMALLINITPACKET},
    {L"MOUSEWHEEL", &_tagRCDORAVIVOPTIONS::MOUSEWHEEL},
    {L"CHAT", &_tagRCDORAVIVOPTIONS::CHAT},
};

// Then the first of these that begins the name, in this order (NOBACKBUFFER sets its
// flag, the others clear theirs).
const OptionName kPrefixNames[] = {
    {L"REQSCREEN", &_tagRCDORAVIVOPTIONS::REQSCREEN},
    {L"NOBACKBUFFER", &_tagRCDORAVIVOPTIONS::BACKBUFFER},
    {L"PROGRESSIVECHAN", &_tagRCDORAVIVOPTIONS::PROGRESSIVECHAN},
    {L"WANTMOVES", &_tagRCDORAVIVOPTIONS::WANTMOVES},
    {L"PRINTERFONTS", &_tagRCDORAVIVOPTIONS::PRINTERFONTS},
    {L"DRAWMODE", &_tagRCDORAVIVOPTIONS::DRAWMODE},
    {L"CONNECTMSGS", &_tagRCDORAVIVOPTIONS::CONNECTMSGS},
    {L"QUALITYCTRL", &_tagRCDORAVIVOPTIONS::QUALITYCTRL},
    {L"PRINTEREXT2", &_tagRCDORAVIVOPTIONS::PRINTEREXT2},
    {L"RFSDRIVEMAP", &_tagRCDORAVIVOPTIONS::RFSDRIVEMAP},
    {L"QUALITYSCALE", &_tagRCDORAVIVOPTIONS::QUALITYSCALE},
    {L"QUALITYDIALUP", &_tagRCDORAVIVOPTIONS::QUALITYDIALUP},
    {L"MONITOREX", &_tagRCDORAVIVOPTIONS::MONITOREX},
    {L"LASERPOINTER", &_tagRCDORAVIVOPTIONS::LASERPOINTER},
    {L"MSGBOX", &_tagRCDORAVIVOPTIONS::MSGBOX},
    {L"REMOTEPRINT", &_tagRCDORAVIVOPTIONS::REMOTEPRINT},
    {L"PERMISSION", &_tagRCDORAVIVOPTIONS::PERMISSION},
};

}  // namespace

// Holds references to the streams, the actions and the option record, which must outlive the
// handshake; the limits are copied into m_limits.
CSessionHandshake::CSessionHandshake(CKMCInputStream& in, CKMCOutputStream& out, IHandshakeActions& actions,
                                     _tagRCDORAVIVOPTIONS& options, const HandshakeLimits& limits)
    : m_in(in), m_out(out), m_actions(actions), m_options(options), m_limits(limits)
{
}

// Example: msgVersion "5" with supportsoptions 0 gives "0\n5\n\n"; with it set, the 17 lines
// before quality, the quality line, the 6 lines before the screen, an optional REQSCREEN line and
// REMOTEPRINT come between the version line and the closing empty line.
CString CSessionHandshake::BuildOptionText(const HandshakeRequest& request, _tagRCDORAVIVOPTIONS& options)
{
    CString text = CString(L"0\n") + request.msgVersion + L"\n";
    if (options.supportsoptions) {
        for (auto flag : kRequestedFlags)
            (options.*flag) = 1;
        // VIEWONLY is not in kRequestedFlags; during the handshake only a CONNTYPE "R" reply sets
        // it to 1.
        options.VIEWONLY = 0;
        for (const wchar_t* line : kLinesBeforeQuality)
            text += line;
        // A mode outside 0 to 4, a negative one included, adds no quality line instead of indexing
        // past the table.
        if (request.qualityMode >= 0 && request.qualityMode < static_cast<int>(std::size(kQualityLines)))
            text += kQualityLines[request.qualityMode];
        for (const wchar_t* line : kLinesBeforeScreen)
            text += line;
        // Any non-zero field is enough: width 1024, height 768 and bits 0 give
        // "OPTION:REQSCREEN:1024:768:0".
        if (request.reqWidth || request.reqHeight || request.reqBits) {
            text += CString((L"OPTION:REQSCREEN:" + std::to_wstring(request.reqWidth) + L":" +
                             std::to_wstring(request.reqHeight) + L":" + std::to_wstring(request.reqBits) + L"\n")
                                .c_str());
        }
        text += kLastLine;
    }
    // The empty line closes the text; without options it follows the version line directly.
    text += L"\n";
    return text;
}

// Exact names are tried before prefixes. Example: "REQSCREEN:800:600" matches the REQSCREEN prefix
// and clears that flag; "WANTMOVESBB" begins with WANTMOVES and clears WANTMOVES; "CHATX" matches
// no exact name and no prefix, so the result is false and no flag changes.
bool CSessionHandshake::OptionNotSupported(const CString& name, _tagRCDORAVIVOPTIONS& options)
{
    for (const OptionName& option : kExactNames) {
        if (name == option.name) {
            (options.*option.flag) = 0;
            return true;
        }
    }
    for (const OptionName& option : kPrefixNames) {
        if (StartsWith(name, option.name)) {
            (options.*option.flag) = option.flag == &_tagRCDORAVIVOPTIONS::BACKBUFFER ? 1 : 0;
            return true;
        }
    }
    return false;
}

bool CSessionHandshake::IsAcceptableRedirect(const CString& address)
{
    for (int i = 0; i < address.GetLength(); ++i) {
        const wchar_t c = address[i];
        if ((c >= 0 && c < 0x20) || (c >= 0x7F && c < 0xA0))
            return false;
    }
    const CString lower = address.Left(8);
    int rest = -1;
    if (lower.Left(7).CompareNoCase(L"http://") == 0)
        rest = 7;
    else if (lower.CompareNoCase(L"https://") == 0)
        rest = 8;
    // A host part must follow: "http:///x" and "http://" are not absolute addresses.
    return rest > 0 && address.GetLength() > rest && address[rest] != L'/' && address[rest] != L'\\';
}

// Uses the same monotonic clock that Run set m_ullDeadline from; before Run sets it the deadline
// is 0, which counts as passed.
bool CSessionHandshake::DeadlinePassed() const
{
    return MonotonicMilliseconds() >= m_ullDeadline;
}

// The result depends only on whether a CKMCException is pending after ReadIS returns, so an error
// already pending before the call also gives false.
bool CSessionHandshake::ReadLine(CString& line)
{
    line = m_in.ReadIS();
    return CKMCException::GetException() == nullptr;
}

// Same test as ReadLine, after WriteOS.
bool CSessionHandshake::Write(const CString& text)
{
    m_out.WriteOS(text);
    return CKMCException::GetException() == nullptr;
}

// The checks run in this order: a cancelled session logs nothing, a passed deadline logs the
// time-out instead of the stream's error, and only otherwise is the pending error's message
// logged.
CSessionHandshake::Step CSessionHandshake::StreamFailed()
{
    if (m_actions.IsCancelled()) {
        // This side's close ended the read: the stream's text would blame the host. The
        // caller, which closed it, says so.
    } else if (DeadlinePassed()) {
        // Rounds up to whole seconds: deadlineMs 60000 gives 60999 / 1000 = 60, and 1500 gives 2.
        m_actions.ConnLog(Numbered(L"The host did not finish the handshake within ",
                                   (m_limits.deadlineMs + 999) / 1000, L" seconds."));
    } else if (CKMCException* error = CKMCException::GetException()) {
        m_actions.ConnErrorLog(error->GetMessageW());
    }
    // Cleared in every branch, so later ReadLine and Write checks do not see this error again.
    CKMCException::ClearException();
    return Step::Failed;
}

int CSessionHandshake::Run(const HandshakeRequest& request)
{
    // Reset at both ends, so a redirect from an earlier run is never opened and none outlives this
    // one.
    m_strRedirect = CString();
    m_actions.ConnLog(m_actions.GetMsg(kMsgAuthenticating));
    m_actions.ConnLog(L"");
    // Checked before anything is written: a newline inside either text would split the DORAVIV
    // line or the version line into extra lines for the host.
    if (HasControlCharacter(request.msgVersion) || HasControlCharacter(request.sessionId)) {
        m_actions.ConnLog(L"The message version or the session id holds a control character; the handshake is "
                          L"not started.");
        return 0;
    }
    // The deadline counts from before the first write; LimitReads hands the same absolute point to
    // the stream, so a blocking read cannot outlast it.
    m_ullDeadline = MonotonicMilliseconds() + m_limits.deadlineMs;
    m_actions.LimitReads(m_ullDeadline);

    Step step = Step::Next;
    if (!Write(CString(L"DORAVIV\n") + request.sessionId + L"\n"))
        step = StreamFailed();
    // The flags are set before the text goes out, also when writing it fails.
    else if (!Write(BuildOptionText(request, m_options)))
        step = StreamFailed();

    // Each pass reads one three-line record. With maxReplies 1000, passes 0 to 999 read records
    // and the next one stops before reading; cancellation is checked before the bound, and the
    // bound before the deadline.
    for (int replies = 0; step == Step::Next; ++replies) {
        if (m_actions.IsCancelled()) {
            m_actions.ConnLog(L"Cancelled.");
            step = Step::Failed;
            break;
        }
        if (replies >= m_limits.maxReplies) {
            m_actions.ConnLog(Numbered(L"The host sent more than ", m_limits.maxReplies,
                                       L" replies without accepting or refusing the session."));
            step = Step::Failed;
            break;
        }
        if (DeadlinePassed()) {
            step = StreamFailed();
            break;
        }
        CString keyword, line2, line3;
        // All three lines are read before Reply sees any, even for keywords that use fewer; a
        // failure on any of them ends the handshake.
        if (!ReadLine(keyword) || !ReadLine(line2) || !ReadLine(line3)) {
            step = StreamFailed();
            break;
        }
        step = Reply(keyword, line2, line3);
    }
    m_strRedirect = CString();
    return step == Step::Accepted ? 1 : 0;
}

// OK and FAIL end the loop, MSG may end it, the other listed keywords continue, and an unknown
// keyword refuses the session.
CSessionHandshake::Step CSessionHandshake::Reply(const CString& keyword, const CString& line2, CString line3)
{
    if (keyword == L"OK") {
        m_actions.ConnLog(m_actions.GetMsg(kMsgConnected));
        if (!line2.IsEmpty())
            m_actions.ConnLog(line2);
        m_actions.TryP2P();
        m_actions.SetReceiveTimeout(m_limits.sessionReceiveTimeoutMs);
        m_actions.ConnLog(m_actions.GetMsg(kMsgReadyState));
        m_actions.IconsAuth();
        return Step::Accepted;
    }
    if (keyword == L"FAIL") {
        m_actions.ConnLog(m_actions.GetMsg(kMsgRefused));
        if (!line2.IsEmpty())
            m_actions.ConnLog(line2);
        // Only the last acceptable redirect is held, and it is opened only on FAIL.
        if (!m_strRedirect.IsEmpty())
            m_actions.OpenRedirect(m_strRedirect);
        return Step::Refused;
    }
    if (keyword == L"MSG")
        return Message(line2, line3);
    if (keyword == L"CONNECTMSG") {
        m_actions.SetConnectTitle(line2);
        return Step::Next;
    }
    if (keyword == L"CONNTYPE") {
        // Any other CONNTYPE value leaves VIEWONLY as it was.
        if (line2 == L"R")
            m_options.VIEWONLY = 1;
        else if (line2 == L"RW")
            m_options.VIEWONLY = 0;
        return Step::Next;
    }
    if (keyword == L"OPTIONNOTSUPPORTED") {
        // The result is ignored: an unknown option name is passed over and the handshake goes on.
        OptionNotSupported(line2, m_options);
        return Step::Next;
    }
    if (keyword == L"REDIRECT") {
        // A later redirect replaces an earlier one; one that could run script in the
        // page or lead nowhere is not kept.
        if (IsAcceptableRedirect(line2))
            m_strRedirect = line2;
        else
            m_actions.ConnLog(L"A redirect that is not an absolute http or https address was ignored.");
        return Step::Next;
    }
    // These records are read and passed over; their second and third lines are not used.
    if (keyword == L"BANDWIDTH" || keyword == L"OPTIONSSUPPORTED")
        return Step::Next;
    m_actions.ConnLog(m_actions.GetMsg(kMsgUndecipherable));
    return Step::Refused;
}

// The record's second line is the first message line and its third the second; further lines are
// read one at a time until an empty one, which is consumed here. Example: with maxMessageLines 3,
// lines a, b, c, d log a, b and c, then fail when d would be the fourth.
CSessionHandshake::Step CSessionHandshake::Message(const CString& line2, CString line3)
{
    m_actions.ConnLog(line2);
    for (int lines = 1; !line3.IsEmpty(); ++lines) {
        if (lines >= m_limits.maxMessageLines) {
            m_actions.ConnLog(Numbered(L"The host's message is longer than ", m_limits.maxMessageLines,
                                       L" lines; the handshake ends."));
            return Step::Failed;
        }
        m_actions.ConnLog(line3);
        // The deadline is checked before each further line, as Run does before each record.
        if (DeadlinePassed() || !ReadLine(line3))
            return StreamFailed();
    }
    return Step::Next;
}
