#include "widgets/v2or_layout_child_window.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"

V2ORLayoutChildWindow::V2ORLayoutChildWindow(V2ORInstanceGlobalData* data, PlacementProperties placement, Types type,
                                             int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                                             int id, bool styleFlag, V2ORLayoutChildWindowPrivate* impl,
                                             int closeImageID)
    : V2ORLayoutWindow(data, styleFlag ? 13 : 9, placement, type, paddingLeft, paddingRight, paddingTop,
                       paddingBottom, id, nullptr, true, impl, closeImageID, MovableNone)
{
    data->AddChildWindow(this);
}

V2ORLayoutChildWindow::~V2ORLayoutChildWindow()
{
    m_pGlobalData->RemoveChildWindow(this);
}

V2ORLayoutChildWindowPrivate* V2ORLayoutChildWindow::childImpl() const
{
    return static_cast<V2ORLayoutChildWindowPrivate*>(getWindowImpl());
}

int32_t V2ORLayoutChildWindow::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    return V2ORLayoutWindow::ControlEventHandler(id, event, a, b);
}

bool V2ORLayoutChildWindow::UpdatePlacementValues()
{
    V2OR::Rect parent;
    if (!getWindowImpl()->hasParentWindow() || !getParentWindowRect(&parent))
        return false;
    const int parentWidth = parent.right - parent.left, parentHeight = parent.bottom - parent.top;
    switch (m_placement[PlacementType]) {
    case 0:
    case 1:
        if (!PlaceByMargins(m_placement[PlacementType], parent))
            return false;
        break;
    case 3:
        m_nScrollOffset = 0;
        m_placement[PlacementWidth] = parentWidth - (m_placement[3] + m_placement[5] + m_placement[7]);
        m_nActualWidth = m_placement[PlacementWidth];
        m_nActualHeight = m_placement[PlacementHeight];
        m_nPlacedX = m_placement[3] + m_nDragOffsetX;
        m_nPlacedY = m_placement[8] + m_placement[4] + m_nDragOffsetY;
        m_nPosX = m_nPlacedX;
        m_nPosY = m_placement[4] + m_nDragOffsetY;  // the y offset moves the window only
        UpdateElements();
        return true;
    case 4:
        m_nActualWidth = m_placement[PlacementWidth];
        m_nActualHeight = m_placement[PlacementHeight];
        m_nPlacedX = parent.left + parentWidth / 2 - m_placement[PlacementWidth] / 2 + m_nDragOffsetX;
        m_nPlacedY =
            parent.top + parentHeight / 2 + m_placement[8] - m_placement[PlacementHeight] / 2 + m_nDragOffsetY;
        // Larger than its parent, it starts at the parent's corner: the half moves no widget
        // to a negative place, and the content laid out there would miss the widget.
        m_nPlacedX = std::max(m_nPlacedX, parent.left);
        m_nPlacedY = std::max(m_nPlacedY, parent.top);
        break;
    default:  // type 2 included
        return false;
    }
    m_nPosX = m_nPlacedX;
    m_nPosY = m_nPlacedY;
    UpdateElements();
    return true;
}

void V2ORLayoutChildWindow::Redraw(bool full)
{
    const bool placed = UpdatePlacementValues();
    // Open, it follows its parent's layout: a container laid out anew (as on the way back
    // from full screen) has another area, or none yet, and it is drawn again then.
    childImpl()->followParentLayout(IsOpen());
    if (!placed || !IsOpen()) {
        childImpl()->hide();
        return;
    }
    DrawPlaced(full);
    childImpl()->setWindowPos(m_nPlacedX, m_nPlacedY, m_nActualWidth, m_nActualHeight, LeftOffset(), true);
    // What was redrawn may have started or ended work for ticks (an element shown).
    UpdateConstantTimer();
    if (onRedrawn)
        onRedrawn();
}

void V2ORLayoutChildWindow::Open(bool)
{
    m_bOpen = true;
    show();
    const auto token = aliveToken();
    Redraw(true);
    if (alive(token))
        ReportOwnEvent(ControlEventWindowOpened);
}

void V2ORLayoutChildWindow::Close()
{
    m_bOpen = false;
    childImpl()->followParentLayout(false);
    childImpl()->setWindowPos(m_nPlacedX, m_nPlacedY, m_nActualWidth, m_nActualHeight, 0, false);
    hide();
    UpdateConstantTimer();
    reportToElementTarget(ControlEventWindowClosed);
}

void V2ORLayoutChildWindow::InvalidateParent()
{
    childImpl()->InvalidateParent();
}
