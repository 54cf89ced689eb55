/*
 * Every mouse handler funnels through Report, which sends the event with m_nID to the target and
 * returns false. The tooltip pointer is owned, but the UI context may delete the tooltip first.
 * ToolTip() therefore pairs the pointer with the tooltip's weak alive token and clears it once the
 * token expires, and every access goes through ToolTip(). The style sheet is copied at
 * construction, so later changes to the global sheet never reach the control.
 */
#include "widgets/v2or_control.h"

#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_mouse_cursor.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_tooltip_window.h"

V2ORControl::V2ORControl(V2ORInstanceGlobalData* data, Types type, int width, int height, int paddingLeft,
                         int paddingRight, int paddingTop, int paddingBottom, unsigned id,
                         IG2UIControlCommandTarget* target, V2ORToolTipWindow* toolTip, V2ORLayoutElementPrivate* impl)
    : V2ORLayoutElement(data, type, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, target,
                        impl),
      m_pToolTip(toolTip),
      m_pStyleSheet(new V2ORStyleSheet(*data->GetGlobalStyleSheet()))
{
    // Takes the alive token of the tooltip passed in, so that a later deletion by the context is
    // noticed.
    ToolTip();  // watches it
}

V2ORControl::~V2ORControl()
{
    // Goes through ToolTip so that a tooltip its context already deleted is not deleted twice.
    delete ToolTip();
    delete m_pStyleSheet;
}

V2ORToolTipWindow* V2ORControl::ToolTip()
{
    // m_pToolTip may have been assigned directly, so a changed pointer gets its token taken here.
    if (m_pToolTip != m_pWatchedToolTip) {
        m_pWatchedToolTip = m_pToolTip;
        m_toolTipAlive = m_pToolTip ? m_pToolTip->aliveToken() : std::weak_ptr<const void>();
    }
    // Once the token has expired, both pointers are cleared, and later calls return null.
    if (m_pToolTip && m_toolTipAlive.expired())
        m_pToolTip = m_pWatchedToolTip = nullptr;
    return m_pToolTip;
}

void V2ORControl::AddTooltip(V2ORToolTipWindow* toolTip)
{
    V2ORToolTipWindow* previous = ToolTip();
    // Passing the current tooltip again must not delete the one being kept.
    if (previous == toolTip)
        return;
    delete previous;
    m_pToolTip = toolTip;
    // The assignment changed m_pToolTip, so this call takes the new tooltip's token.
    ToolTip();  // watches the new one
}

void V2ORControl::RemoveTooltip()
{
    AddTooltip(nullptr);
}

void V2ORControl::CloseTooltip()
{
    if (V2ORToolTipWindow* toolTip = ToolTip(); toolTip && toolTip->IsOpen())
        toolTip->Close();
}

void V2ORControl::OpenTooltip(int x, int y)
{
    V2ORToolTipWindow* toolTip = ToolTip();
    if (!toolTip || !m_bToolTipEnabled)
        return;
    const V2ORMouseCursor cursor;
    // The tree is drawn from its window's left offset on: an element shows that much
    // further left than its position.
    const int shift = m_pLayoutWindow ? m_pLayoutWindow->LeftOffset() : 0;
    // Example: x 5, m_nPosX 100, shift 40 gives 65; y 3, m_nPosY 10, cursor height 32 and hot spot
    // 4 give 41.
    toolTip->Open(x + m_nPosX - shift, y + m_nPosY + cursor.getHeight() - cursor.getHotspotY());
}

bool V2ORControl::Report(unsigned event)
{
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, event, 0, 0);
    // Handlers return this value, and false means no redraw.
    return false;
}

bool V2ORControl::OnMouseMove(unsigned long, int, int)
{
    return Report(ControlEventMouseMove);
}

bool V2ORControl::OnMouseEnter()
{
    return Report(ControlEventMouseEnter);
}

bool V2ORControl::OnMouseLeave()
{
    // Closes the tooltip before the target hears of the leave.
    CloseTooltip();
    return Report(ControlEventMouseLeave);
}

bool V2ORControl::OnLButtonDown(unsigned long, int, int)
{
    return Report(ControlEventLButtonDown);
}

bool V2ORControl::OnLButtonUp(unsigned long, int, int)
{
    return Report(ControlEventLButtonUp);
}

bool V2ORControl::OnLButtonDblClick(unsigned long, int, int)
{
    return Report(ControlEventLButtonDblClick);
}

bool V2ORControl::OnMButtonDown(unsigned long, int, int)
{
    return Report(ControlEventMButtonDown);
}

bool V2ORControl::OnMButtonUp(unsigned long, int, int)
{
    return Report(ControlEventMButtonUp);
}

bool V2ORControl::OnMouseHover(unsigned long, int x, int y)
{
    OpenTooltip(x, y);
    return Report(ControlEventHover);
}
