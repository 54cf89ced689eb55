// V2ORLayoutChildWindowPrivate, the GTK half of a child window: its drawing area lies in
// the GtkFixed that the plug-in's main window hands out, and its configure events let the
// window's content grow.
#pragma once

#include "widgets/gtk/v2or_layout_window_private.h"

class V2ORLayoutChildWindowPrivate : public V2ORLayoutWindowPrivate {
public:
    // The content grows to a wider widget, then the window's own handling.
    gboolean resizeCallback(GtkWidget* widget, GdkEventConfigure* event) override;
    // The window's placement (the flag is not used).
    virtual void setWindowPos(int x, int y, int width, int height, int leftOffset, bool flag);
    using V2ORLayoutWindowPrivate::setWindowPos;
    // The parent widget is drawn again.
    virtual void InvalidateParent();
};
