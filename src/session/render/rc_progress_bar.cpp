/*
 * Keeps the progress line under the component's lock so any thread may set or read it; every other
 * call on the bar does nothing.
 */
#include "session/render/rc_progress_bar.h"

CRCProgressBar::CRCProgressBar(CRCImageRenderer*)
{
}

void CRCProgressBar::GetRect(Toolkit::Rect*)
{
}

void CRCProgressBar::SetPos(int, int)
{
}

void CRCProgressBar::SetVisible(int)
{
}

void CRCProgressBar::SetSize(DWORD, DWORD)
{
}

void CRCProgressBar::SetDefaultColors()
{
}

void CRCProgressBar::SetProgress(int, int)
{
}

void CRCProgressBar::Invalidate()
{
}

void CRCProgressBar::SetText(const CString& text)
{
    // The lock keeps a reader on another thread from seeing a half-assigned string.
    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
    m_strText = text;
}

CString CRCProgressBar::GetText()
{
    CComCritSecLock<CComAutoCriticalSection> lock(m_cs);
    return m_strText;
}
