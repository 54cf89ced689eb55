/*
 * Keeps the text as the exception's message and passes it to winlog with %hs, since the text is
 * narrow.
 */
#include "platform/errors/exception_base.h"

#include "platform/system/winlog.h"

ExceptionBase::ExceptionBase(const char* text) : m_message(text ? text : "")
{
    const char* given = text ? text : m_message.c_str();
    winlog(WINLOG_DEBUG, L"Exception", L"%hs", given);
    winlog(WINLOG_DEBUG, L"Exception", L"%hs", m_message.c_str());
    winlog(WINLOG_DEBUG, L"Exception", L"%hs", given);
}
