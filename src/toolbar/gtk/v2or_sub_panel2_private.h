// V2ORSubPanel2Private, the GTK half of a sub-panel: a popup window's half that paints the
// panel's background (sub_panel_background.h) into the window's back buffer. The
// background is painted pixel by pixel into an image once for each size and set of lines,
// and drawn into the back buffer in one call. GUI thread only.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "toolbar/sub_panel_background.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"

class V2ORDevice;

class V2ORSubPanel2Private : public V2ORLayoutPopupWindowPrivate {
public:
    V2ORSubPanel2Private();
    ~V2ORSubPanel2Private() override;

    // The background of these lines with its top-left corner at (x, y) of the device, and
    // the whole of it invalidated on the window; nothing while the device has no drawable
    // or the half no widget.
    virtual void PaintBackground(V2ORDevice* device, int x, int y, const SubPanelLines& lines);
    // A point of the parent widget in the coordinates of the monitor that shows the
    // parent, and that monitor's width; false without a parent window.
    virtual bool PointOnMonitor(int& x, int& y, int& monitorWidth);

private:
    // The cached picture of these lines, painted anew when they differ.
    GdkPixbuf* background(const SubPanelLines& lines);

    GdkPixbuf* m_pBackground = nullptr;  // owned
    SubPanelLines m_backgroundLines;
};
