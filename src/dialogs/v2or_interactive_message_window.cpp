/*
 * Shows a notification in a child window. InteractiveMessageContent::BuildContent lays the title,
 * text, buttons and optional check box out on the window itself. The window sizes itself to that
 * content, starts closed, and logs its placement after each redraw. Its GTK half draws the
 * background.
 */
#include "dialogs/v2or_interactive_message_window.h"

V2ORInteractiveMessageWindow::V2ORInteractiveMessageWindow(
    V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text, int buttonCount, CString label1,
    CString label2, CString label3, CString label4, int windowId, V2ORLayoutWindow::PlacementProperties placement,
    bool hasCheckBox, int checkBoxId, CString checkBoxCaption, V2ORInteractiveMessageWindowPrivate* impl)
    : V2ORLayoutChildWindow(context, placement, TopToBottom, kWindowPadding, kWindowPadding, kWindowPadding,
                            kWindowPadding, windowId, false, impl, kCloseImage),
      InteractiveMessageContent(title, text, buttonCount, label1, label2, label3, label4, hasCheckBox, checkBoxId,
                                checkBoxCaption)
{
    // Closed, with auto width and height set before BuildContent, so the window is built to its
    // content's size.
    m_bOpen = false;
    m_bAutoWidth = m_bAutoHeight = true;
    BuildContent(*this);
}

V2ORInteractiveMessageWindow::~V2ORInteractiveMessageWindow() = default;

void V2ORInteractiveMessageWindow::Redraw(bool full)
{
    V2ORLayoutChildWindow::Redraw(full);
    // Logged after the base redraw, so the positions logged are the ones just laid out.
    LogPlacement();
}

void V2ORInteractiveMessageWindow::DrawSelfBackground(V2ORDevice* device, V2OR::Rect)
{
    // The rect is ignored: the half paints the whole placement size with the frame rows.
    getImpl()->DrawSelfBackground(device, m_placement[PlacementWidth], m_placement[PlacementHeight], m_nRow1, m_nRow2, m_nRow3);
}

V2ORInteractiveMessageWindowPrivate* V2ORInteractiveMessageWindow::getImpl()
{
    // The layout window is never built without its half.
    return static_cast<V2ORInteractiveMessageWindowPrivate*>(getWindowImpl());
}
