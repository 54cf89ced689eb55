// The top-level GTK window that carries a popup layout window (its X window is a
// top-level of its own); null before the popup made it.
#pragma once

#include <gtk/gtk.h>

#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_layout_popup_window.h"

namespace uidemo {

inline GtkWidget* PopupTopWindow(V2ORLayoutPopupWindow* window)
{
    return static_cast<V2ORLayoutPopupWindowPrivate*>(window->getWindowImpl())->getTopWindow();
}

}  // namespace uidemo
