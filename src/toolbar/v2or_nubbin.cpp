#include "toolbar/v2or_nubbin.h"

#include <climits>

#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"

namespace {

constexpr unsigned kNubbinImage = 262;

}  // namespace

V2ORNubbin::V2ORNubbin(V2ORInstanceGlobalData* data, PlacementProperties placement, int id,
                       IG2UIControlCommandTarget* target, V2ORLayoutPopupWindowPrivate* impl)
    : V2ORLayoutPopupWindow(data, placement, Leaf, 0, 0, 0, 0, 0, id, target, true, false,
                            impl ? impl : new V2ORLayoutPopupWindowPrivate)
{
    // The nubbin handles its presses itself: as an active spot of its window, a press is
    // reported once (by the nubbin), not also by the window.
    m_bPassive = false;
    SetBackgroundImage(new V2ORImage(data, kNubbinImage, kNubbinImage, kNubbinImage, kWidth, 3, false));
    UpdatePlacementValues();
}

V2ORNubbin::~V2ORNubbin() = default;

int V2ORNubbin::dwellSteps() const
{
    return m_pGlobalData->GetWidgetTimeouts().nubbinDwellSteps;
}

bool V2ORNubbin::UpdatePlacementValues()
{
    V2OR::Rect screen;
    getScreenRect(getParentWindow(), &screen);
    // The content is as wide as the strip: a wider placement would move the content, and
    // the pointer with it, by the window's left offset, past the strip.
    m_placement[PlacementWidth] = kWidth;
    m_nActualWidth = kWidth;
    m_nActualHeight = m_placement[PlacementHeight];
    m_nPlacedX = (screen.right - screen.left) / 2 - kWidth / 2;
    m_nPlacedY = 0;
    getWindowImpl()->windowToScreenCoordinates(m_nPlacedX, m_nPlacedY);
    return true;
}

bool V2ORNubbin::OnMouseEnter()
{
    m_nDwellSteps = dwellSteps();
    ReportOwnEvent(ControlEventMouseEnter);
    return false;
}

bool V2ORNubbin::OnMouseLeave()
{
    m_nDwellSteps = -1;
    reportToElementTarget(ControlEventMouseLeave);
    return false;
}

bool V2ORNubbin::OnLButtonDown(unsigned long, int, int)
{
    reportToElementTarget(ControlEventLButtonDown);
    return false;
}

bool V2ORNubbin::OnMouseMove(unsigned long, int x, int y)
{
    if (x != m_nLastMouseX || y != m_nLastMouseY) {
        m_nDwellSteps = dwellSteps();
        m_nLastMouseX = x;
        m_nLastMouseY = y;
    }
    return false;
}

bool V2ORNubbin::NeedsConstantTimer()
{
    return (m_nDwellSteps != -1 && m_nTickDivisor != 0) || V2ORLayoutPopupWindow::NeedsConstantTimer();
}

bool V2ORNubbin::OnConstantTimer()
{
    if (m_nDwellSteps != -1 && m_nTickDivisor != 0) {
        const int tick = m_nTick;
        m_nTick = tick == INT_MAX ? 0 : tick + 1;
        if (tick % m_nTickDivisor == 0) {
            if (m_nDwellSteps > 0) {
                --m_nDwellSteps;
            } else {
                m_nDwellSteps = -1;
                const auto token = aliveToken();
                reportToElementTarget(ControlEventNubbinDwell);
                if (!alive(token))
                    return false;
            }
        }
    }
    return V2ORLayoutPopupWindow::OnConstantTimer();
}
