// V2ORLayoutChildWindowPrivate, the GTK half of a child window: its drawing area lies in
// the GtkFixed that the plug-in's main window hands out, and its configure events let the
// window's content grow. An open window follows the container's layout: each new area of
// the container places it again (an open window that found no room is drawn again then).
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
    // While on (the window open), each new area the parent is laid out in redraws the
    // window (from the main loop): the window's placement follows it, and a redraw that
    // found no room hid the window, which nothing else would draw again. GTK lays the
    // parent out again at the same area often: only a change counts.
    virtual void followParentLayout(bool on);

private:
    static void parentAllocated(GtkWidget* parent, GtkAllocation* allocation, gpointer data);

    ParentAllocationWatch m_parentWatch;
    GtkAllocation m_parentAllocation{-1, -1, -1, -1};  // as last seen
};
