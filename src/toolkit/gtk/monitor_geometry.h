// The monitor that shows a window, on a desktop of several monitors of different sizes:
// what every window that places itself on the screen (the full-screen window, the
// toolbar's popups, the nubbin) and the resolution matching measure by.
#pragma once

#include <gtk/gtk.h>

namespace Toolkit {

// The geometry, in screen coordinates, of the monitor that shows the widget: the one that
// holds the larger share of the widget's area on the screen, the nearest when it lies on
// none. Without a widget, or one not on the screen yet (no GDK window), the monitor that
// holds the root window (of the widget's screen, else of the default one). GUI thread.
GdkRectangle MonitorGeometry(GtkWidget* widget);

}  // namespace Toolkit
