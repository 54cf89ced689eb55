#include "widgets/v2or_control.h"

#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_style.h"

V2ORControl::V2ORControl(V2ORInstanceGlobalData* data, Types type, int width, int height, int paddingLeft,
                         int paddingRight, int paddingTop, int paddingBottom, unsigned id,
                         IG2UIControlCommandTarget* target, V2ORToolTipWindow* toolTip, V2ORLayoutElementPrivate* impl)
    : V2ORLayoutElement(data, type, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, target,
                        impl),
      m_pToolTip(toolTip),
      m_pStyleSheet(new V2ORStyleSheet(*data->GetGlobalStyleSheet()))
{
}

V2ORControl::~V2ORControl()
{
    delete m_pStyleSheet;
}

bool V2ORControl::Report(unsigned event)
{
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, event, 0, 0);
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

bool V2ORControl::OnMouseHover(unsigned long, int, int)
{
    return Report(ControlEventHover);
}
