// The GTK halves of the message windows: the child window's and the popup's, each with
// the painter of the notification background (drawn whole onto the back buffer, the
// window invalidated).
#pragma once

#include "dialogs/gtk/notification_background.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"

class V2ORDevice;

class V2ORInteractiveMessageWindowPrivate : public V2ORLayoutChildWindowPrivate {
public:
    // The background of width x height with the three extra rows (see
    // NotificationBackground); nothing without widget or back buffer.
    virtual void DrawSelfBackground(V2ORDevice* device, int width, int height, int row1, int row2, int row3);
    const NotificationBackground& Background() const { return m_background; }

private:
    NotificationBackground m_background;
};

class V2ORInteractiveMessageWindowPopupPrivate : public V2ORLayoutPopupWindowPrivate {
public:
    virtual void DrawSelfBackground(V2ORDevice* device, int width, int height, int row1, int row2, int row3);
    const NotificationBackground& Background() const { return m_background; }

private:
    NotificationBackground m_background;
};
