// What the session reports and what the toolbar's elements report. The toolbar keeps the
// colour depths; the lists, on-the-fly items, permissions and the zoom reach its windows,
// and the elements' events reach the owner, with the toolbar's command table. Until then
// these leave the windows and the record as they are.
#include <algorithm>

#include "toolbar/v2or_toolbar_handler.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolkit/log.h"
#include "widgets/v2or_control_event.h"

void V2ORToolBarHandler::UpdateBits(DWORD* bits, DWORD count, DWORD selected)
{
    delete[] m_pdwBits;
    m_pdwBits = nullptr;
    if (bits && count > 0) {
        m_pdwBits = new DWORD[count];
        std::copy(bits, bits + count, m_pdwBits);
    }
    m_dwBitsCount = m_pdwBits ? count : 0;
    m_dwBitsSelected = selected;
}

void V2ORToolBarHandler::SetPermission(int) {}

void V2ORToolBarHandler::RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem*) 
{
    TK_TRACE();
}

void V2ORToolBarHandler::UpdateResolutions(DWORD*, DWORD*, DWORD, DWORD) {}

void V2ORToolBarHandler::UpdateZoom(double) {}

void V2ORToolBarHandler::AddTerminalServer(const wchar_t*, DWORD) 
{
    TK_TRACE();
}

void V2ORToolBarHandler::RemoveAllTerminalServers() 
{
    TK_TRACE();
}

void V2ORToolBarHandler::RemoveAllMonitors() 
{
    TK_TRACE();
}

void V2ORToolBarHandler::AddMonitor(const wchar_t*, long long) 
{
    TK_TRACE();
}

int32_t V2ORToolBarHandler::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    if (!m_bEnabled)
        return 0;
    // The full-screen rows of the command table, in its order.
    namespace E = ToolbarElement;
    if (id == E::FullScreen && event == ControlEventPushed)
        return OnFullscreenPushed(a, b);
    if (id == E::FullScreen && event == ControlEventReleased)
        return OnFullscreenReleased(a, b);
    if (id == E::Toolbar && event == ControlEventAnimationFinished)
        return OnToolbarAnimationFinished(a, b);
    if (id == E::Nubbin && event == ControlEventNubbinDwell)
        return OnNubbinMouseEnter(a, b);
    if (id == E::Nubbin && event == ControlEventMouseLeave)
        return OnNubbinMouseLeave(a, b);
    if (event == ControlEventPopupTimeout)
        return OnIdleWindow(a, b);
    if (id == E::Toolbar && event == ControlEventLButtonDown)
        return OnToolbarLButtonDown(a, b);
    if (id == E::Nubbin && (event == ControlEventTimer || event == ControlEventLButtonDown))
        return OnNubbinTimerExpired(a, b);
    if (id == E::Pin && event == ControlEventPushed)
        return OnPinPushed(a, b);
    if (id == E::Pin && event == ControlEventReleased)
        return OnPinReleased(a, b);
    if (id == E::FullScreenTip && (event == ControlEventTimer || event == ControlEventLButtonDown))
        return OnFSTipTimerExpired(a, b);
    return 0;
}
