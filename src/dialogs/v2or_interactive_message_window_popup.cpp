/*
 * Shows the same message content as the child message window, but in a popup window. It is built
 * closed and sized to its content by BuildContent. After each redraw it logs where it and its
 * buttons are, if it still exists. Its GTK half draws the background.
 */
#include "dialogs/v2or_interactive_message_window_popup.h"

V2ORInteractiveMessageWindowPopup::V2ORInteractiveMessageWindowPopup(
    V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text, int buttonCount, CString label1,
    CString label2, CString label3, CString label4, int windowId, V2ORLayoutWindow::PlacementProperties placement,
    bool hasCheckBox, int checkBoxId, CString checkBoxCaption, V2ORInteractiveMessageWindowPopupPrivate* impl)
    : V2ORLayoutPopupWindow(context, placement, TopToBottom, kWindowPadding, kWindowPadding, kWindowPadding,
                            kWindowPadding, kCloseImage, windowId, nullptr, true, false, impl),
      InteractiveMessageContent(title, text, buttonCount, label1, label2, label3, label4, hasCheckBox, checkBoxId,
                                checkBoxCaption)
{
    // Closed, with auto sizing set before BuildContent, so the popup takes its content's size.
    m_bOpen = false;
    m_bAutoWidth = m_bAutoHeight = true;
    BuildContent(*this);
}

V2ORInteractiveMessageWindowPopup::~V2ORInteractiveMessageWindowPopup() = default;

void V2ORInteractiveMessageWindowPopup::Redraw(bool full)
{
    // The base popup's redraw may end the window's life, so the token is taken first. LogPlacement
    // runs only while the window is still alive.
    const auto token = aliveToken();
    V2ORLayoutPopupWindow::Redraw(full);
    if (alive(token))
        LogPlacement();
}

void V2ORInteractiveMessageWindowPopup::DrawSelfBackground(V2ORDevice* device, V2OR::Rect)
{
    // The rect is ignored: the half paints the whole placement size with the three frame rows.
    getImpl()->DrawSelfBackground(device, m_placement[PlacementWidth], m_placement[PlacementHeight], m_nRow1, m_nRow2, m_nRow3);
}

V2ORInteractiveMessageWindowPopupPrivate* V2ORInteractiveMessageWindowPopup::getImpl()
{
    // The layout window is never built without its half.
    return static_cast<V2ORInteractiveMessageWindowPopupPrivate*>(getWindowImpl());
}
