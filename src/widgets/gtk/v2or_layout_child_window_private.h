// V2ORLayoutChildWindowPrivate, the GTK half of a child window: its drawing area lies in
// the GtkFixed that the plug-in's main window hands out, and its configure events let the
// window's content grow. An open window that found no room in that container waits for
// the container's next layout to be drawn again.
#pragma once

#include "widgets/gtk/parent_allocation_watch.h"
#include "widgets/gtk/v2or_layout_window_private.h"

class V2ORLayoutChildWindowPrivate : public V2ORLayoutWindowPrivate {
public:
    ~V2ORLayoutChildWindowPrivate() override;
    // The content grows to a wider widget, then the window's own handling.
    gboolean resizeCallback(GtkWidget* widget, GdkEventConfigure* event) override;
    // The window's placement (the flag is not used).
    virtual void setWindowPos(int x, int y, int width, int height, int leftOffset, bool flag);
    using V2ORLayoutWindowPrivate::setWindowPos;
    // The parent widget is drawn again.
    virtual void InvalidateParent();
    // While on, each layout of the parent with an area redraws the window (once, from the
    // main loop): a redraw that found no room hid it, and nothing else would draw it again.
    virtual void waitForParentRoom(bool on);

private:
    static void parentAllocated(GtkWidget* parent, GtkAllocation* allocation, gpointer data);

    ParentAllocationWatch m_parentWatch;
};
