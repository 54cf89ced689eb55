// V2ORInteractiveMessageWindowPopup, the message window of full screen: the same content,
// ids, sizes, history copy and background as V2ORInteractiveMessageWindow, in an
// undecorated popup placed over the parent widget, which fades out on Close. Built
// closed; Close reports (window id, 4) to its external target. GUI thread only.
#pragma once

#include "dialogs/gtk/v2or_interactive_message_window_private.h"
#include "dialogs/interactive_message_content.h"
#include "widgets/v2or_layout_popup_window.h"

class V2ORInteractiveMessageWindowPopup : public V2ORLayoutPopupWindow, public InteractiveMessageContent {
public:
    // The window takes the half, which must not be null.
    V2ORInteractiveMessageWindowPopup(V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text,
                                      int buttonCount, CString label1, CString label2, CString label3,
                                      CString label4, int windowId, V2ORLayoutWindow::PlacementProperties placement,
                                      bool hasCheckBox, int checkBoxId, CString checkBoxCaption,
                                      V2ORInteractiveMessageWindowPopupPrivate* impl);
    ~V2ORInteractiveMessageWindowPopup() override;

    // Drawn, it logs where it and its buttons are (on the screen).
    void Redraw(bool full) override;

    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    V2ORInteractiveMessageWindowPopupPrivate* getImpl() override;
};
