// V2ORToolBarHandler::LiesOver: whether the toolbar's open popups cover a point of
// another window, so that the window leaves the pointer's events there to them.
#include <optional>

#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/point.h"
#include "toolkit/windows/window.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"

bool V2ORToolBarHandler::LiesOver(Toolkit::Window* window, int x, int y)
{
    if (!m_pInstanceData || !window)
        return false;
    GtkWidget* widget = window->get();
    if (!widget)
        return false;
    // Both on the screen: a popup is a top-level window placed there, while the window's
    // point counts from its own corner (the canvas lies below the toolbar's band, or at the
    // screen's origin in full screen). The window's own windowToScreenCoordinates leaves
    // points as they are. Asked of the X server only while a popup is open.
    std::optional<Toolkit::Point> onScreen;
    for (V2ORLayoutPopupWindow* popup : m_pInstanceData->GetPopupWindowList()) {
        if (!popup->IsOpen() || !popup->IsVisible())
            continue;
        if (!onScreen) {
            Toolkit::Point point{x, y};
            Toolkit::ClientToScreen(widget, &point);
            onScreen = point;
        }
        // Its whole placed size: a popup sliding in covers its place already.
        if (onScreen->x >= popup->m_nPlacedX && onScreen->x < popup->m_nPlacedX + popup->m_nActualWidth &&
            onScreen->y >= popup->m_nPlacedY && onScreen->y < popup->m_nPlacedY + popup->m_nActualHeight)
            return true;
    }
    return false;
}
