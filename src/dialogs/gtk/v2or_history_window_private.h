// V2ORHistoryWindowPrivate, the GTK half of the history window: the notification
// background (drawn onto the back buffer and the window invalidated, as the message
// windows' halves do), and the mouse wheel over the window, which it reports to the
// window as event 17 (a = 1 for a notch up, 0 down).
#pragma once

#include "dialogs/gtk/notification_background.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"

class V2ORDevice;

class V2ORHistoryWindowPrivate : public V2ORLayoutChildWindowPrivate {
public:
    // The drawing area, which also hears the wheel.
    void create(int x, int y) override;
    virtual void DrawSelfBackground(V2ORDevice* device, int width, int height, int row1, int row2, int row3);
    // One notch of the wheel: up or down.
    virtual gboolean scrollCallback(GtkWidget* widget, GdkEventScroll* event);

private:
    NotificationBackground m_background;
};
