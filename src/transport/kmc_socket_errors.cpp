// CKMCSocket's first-error text, the checks that turn failures into it, and its log.
#include <typeinfo>

#include "base/logger/logger.h"
#include "platform/errors/error_table.h"
#include "platform/errors/last_error.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/transport_log.h"

// Only the first error is kept: once m_strError holds text, later calls return before logging, so
// the log shows just the stored text, under "Ended" when this side closed or aborted and under
// "Error" otherwise.
void CKMCSocket::SetErrorText(const CString& text, const wchar_t* place)
{
    if (text.IsEmpty())
        return;
    // A read or write that this side's own close or abort ended: the system's text (a
    // reset, a lost connection) would blame the host.
    const bool closedHere = m_bAborted || m_nClosesHere > 0;
    const CString said = closedHere ? CString(kClosedByTheClient) : text;
    {
        CSectionLock state(m_csState);
        if (!m_strError.IsEmpty())
            return;
        m_strError = said;
    }
    Log(closedHere ? L"Ended (in %s): %s" : L"Error (in %s): %s", place ? place : L"", said.GetString());
}

void CKMCSocket::SetErrorText(const wchar_t* text, const wchar_t* place)
{
    if (text && *text)
        SetErrorText(CString(text), place);
}

void CKMCSocket::SetErrorText(const char* text, const wchar_t* place)
{
    if (text && *text)
        SetErrorText(CString(text), place);
}

CString CKMCSocket::GetErrorText() const
{
    CSectionLock state(m_csState);
    return m_strError;
}

CString CKMCSocket::FormatErrorMessage(DWORD code)
{
    const wchar_t* text = GetWinErrorMessage(0x400, code);
    return text ? CString(text) : CString();
}

int CKMCSocket::CheckWSA(int result, const wchar_t* place)
{
    if (result != -1)
        return result;
    // The code is read and then reset to 0, so a later check cannot pick up the same code again; a
    // code of 0 records no text but still marks the socket disconnected.
    const DWORD code = GetLastError();
    SetLastError(0);
    if (code != 0) {
        const CString description = FormatErrorMessage(code);
        CString text;
        if (!description.IsEmpty())
            text.Format(L"%s Error code: %d", description.GetString(), static_cast<int>(code));
        else
            text.Format(L"[No error description found] Error code: %d", static_cast<int>(code));
        SetErrorText(text, place);
    }
    m_bConnected = 0;
    return -1;
}

int CKMCSocket::CheckXTCP(int result, const wchar_t* place)
{
    if (result >= 0)
        return result;
    int code;
    // The stack's small negative results are mapped to system codes so that FormatErrorMessage can
    // describe them, e.g. -2 becomes WSAETIMEDOUT; any other negative value is formatted as it
    // stands.
    switch (result) {
    case -1: code = WSAECONNABORTED; break;
    case -2: code = WSAETIMEDOUT; break;
    case -3: code = WSAENOTSOCK; break;
    case -4: code = WSAEALREADY; break;
    default: code = result; break;
    }
    return FailXTCP(code, place);
}

int CKMCSocket::FailXTCP(int code, const wchar_t* place)
{
    const CString description = FormatErrorMessage(static_cast<DWORD>(code));
    CString text;
    if (!description.IsEmpty())
        text.Format(L"XTCP error: %s (%d)", description.GetString(), code);
    else
        text.Format(L"XTCP error: [No error description found] (%d)", code);
    SetErrorText(text, place);
    m_bConnected = 0;
    return -1;
}

void CKMCSocket::Log(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogVA(format, arguments);
    va_end(arguments);
}

void CKMCSocket::LogVA(const wchar_t* format, va_list arguments)
{
    // The address is read before the shared lock is taken; that lock keeps m_pContext from being
    // cleared by ForgetContext while the logger is in use.
    const CString address = GetAddressText();
    {
        std::shared_lock<std::shared_mutex> context(m_contextLogLock);
        if (m_pContext && m_pContext->m_pLogger) {
            // A va_list is used up by one consumer, so the logger gets a copy and TransportLogPair
            // gets the original.
            va_list copy;
            va_copy(copy, arguments);
            m_pContext->m_pLogger->LogVA(L"Socket", address, format, copy);
            va_end(copy);
        }
    }
    // Two lines per entry: which socket, then the entry.
    CString header;
    header.Format(L"Socket: %s", address.GetString());
    TransportLogPair("VOID CKMCSocket::LogVA(const wchar_t*, char*)", typeid(*this).name(), header, format,
                     arguments);
}

void CKMCSocket::NoteConnectionError(int code)
{
    // Ends this side brought about (its close, its abort) are no failure of the host's.
    if (code == 0 || m_bAborted || m_nClosesHere > 0)
        return;
    // The exchange succeeds only while the stored value is still 0, so the first connection error
    // stays and later ones are ignored.
    int none = 0;
    m_nConnectionError.compare_exchange_strong(none, code);
}

CKMCSocket::CloseEnd CKMCSocket::GetFailure() const
{
    const int code = m_nConnectionError.load();
    // With no error of its own, the socket reports the end of its registered takeover socket; a
    // chain of takeovers is followed one socket at a time, each under its own m_csTakeover.
    if (code == 0) {
        // The session's data goes to a registered takeover socket: its transport's end.
        CSectionLock pointer(m_csTakeover);
        if (const CKMCSocket* next = m_pTakeover.load())
            return next->GetFailure();
    }
    // Only a reset or a time-out keep a specific end; every other code, including 0 with no
    // takeover socket, counts as Failed.
    switch (code) {
    case WSAECONNRESET:
        return CloseEnd::HostReset;
    case WSAETIMEDOUT:
        return CloseEnd::HostSilent;
    default:
        return CloseEnd::Failed;
    }
}
