/*
 * A handler with no window: its frame collapses to zero height at the top of the bounds, and
 * quick-link bits are kept both as a DWORD and in its settings record.
 */
#include "plugin/controller/unbuilt_toolbar_handler.h"

#include "toolbar/quick_links_dword.h"
#include "toolbar/toolbar_handler_output.h"

V2OR::Rect UnbuiltToolbarHandler::ParentBoundsChanged(V2OR::Rect bounds)
{
    bounds.bottom = bounds.top;
    return bounds;
}

void UnbuiltToolbarHandler::SetOutputTarget(IToolbarHandlerOutputInterface* target)
{
    m_pOutput = target;
    // A null target is stored but not asked for quick links.
    if (m_pOutput)
        m_pOutput->LoadQuickLinksFromRegistry();
}

void UnbuiltToolbarHandler::AddQuickLinksIconsFromDWORD(DWORD dword)
{
    m_dwQuickLinks = dword;
    QuickLinksFromDword(*m_settings.Edit(), dword);
}
