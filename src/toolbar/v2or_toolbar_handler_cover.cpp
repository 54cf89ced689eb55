// V2ORToolBarHandler::LiesOver: whether the toolbar's open popups cover a point of
// another window, so that the window leaves the pointer's events there to them.
#include <optional>

#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/point.h"
#include "toolkit/windows/window.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"

bool V2ORToolBarHandler::LiesOver(Toolkit::Window* window, int x, int y)
{
    if (!m_pInstanceData || !window)
        return false;
    // Asked of the X server only while a popup is open.
    std::optional<Toolkit::Point> onScreen;
    for (V2ORLayoutPopupWindow* popup : m_pInstanceData->GetPopupWindowList()) {
        if (!popup->IsOpen() || !popup->IsVisible())
            continue;
        if (!onScreen) {
            Toolkit::Point point{x, y};
            window->windowToScreenCoordinates(&point);
            onScreen = point;
        }
        if (onScreen->x >= popup->m_nPosX && onScreen->x < popup->m_nPosX + popup->m_nActualWidth &&
            onScreen->y >= popup->m_nPosY && onScreen->y < popup->m_nPosY + popup->m_nActualHeight)
            return true;
    }
    return false;
}
