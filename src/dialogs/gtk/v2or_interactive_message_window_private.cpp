/*
 * Both message window halves hand background drawing to their own NotificationBackground, which
 * keeps one image per size and rows; the device argument is not used.
 */
#include "dialogs/gtk/v2or_interactive_message_window_private.h"

void V2ORInteractiveMessageWindowPrivate::DrawSelfBackground(V2ORDevice*, int width, int height, int row1, int row2,
                                                             int row3)
{
    m_background.DrawOnto(*this, width, height, row1, row2, row3);
}

void V2ORInteractiveMessageWindowPopupPrivate::DrawSelfBackground(V2ORDevice*, int width, int height, int row1,
                                                                  int row2, int row3)
{
    m_background.DrawOnto(*this, width, height, row1, row2, row3);
}
