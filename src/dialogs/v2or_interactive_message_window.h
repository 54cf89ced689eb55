// V2ORInteractiveMessageWindow, a host notification shown in a child window over the
// plug-in area: a bold title, a wrapped text, a centred row of up to four buttons (ids
// 122-125, left to right) and optionally the don't-show check box, over the
// notification background, with its close button (120, image 297). It is built closed
// and sized to its content for the width of its placement; Close reports (window id, 4)
// to its external target. While open it logs where it and its buttons are whenever that
// changes ("the message window: at (x, y) W x H; 122 (x, y) w x h ...", PlacementLine).
// The inactivity window derives from it. GUI thread only.
#pragma once

#include <string>

#include "dialogs/gtk/v2or_interactive_message_window_private.h"
#include "dialogs/interactive_message_content.h"
#include "widgets/v2or_layout_child_window.h"

class V2ORInteractiveMessageWindow : public V2ORLayoutChildWindow, public InteractiveMessageContent {
public:
    // The window takes the half, which must not be null.
    V2ORInteractiveMessageWindow(V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text,
                                 int buttonCount, CString label1, CString label2, CString label3, CString label4,
                                 int windowId, V2ORLayoutWindow::PlacementProperties placement, bool hasCheckBox,
                                 int checkBoxId, CString checkBoxCaption, V2ORInteractiveMessageWindowPrivate* impl);
    ~V2ORInteractiveMessageWindow() override;

    // Drawn, it logs where it and its buttons are.
    void Redraw(bool full) override;

    // The notification background at the window's content size.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    V2ORInteractiveMessageWindowPrivate* getImpl() override;
};
