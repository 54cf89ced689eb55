#include "dialogs/v2or_interactive_message_window.h"

#include <vector>

#include "toolkit/log.h"
#include "widgets/placement_line.h"

V2ORInteractiveMessageWindow::V2ORInteractiveMessageWindow(
    V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text, int buttonCount, CString label1,
    CString label2, CString label3, CString label4, int windowId, V2ORLayoutWindow::PlacementProperties placement,
    bool hasCheckBox, int checkBoxId, CString checkBoxCaption, V2ORInteractiveMessageWindowPrivate* impl)
    : V2ORLayoutChildWindow(context, placement, TopToBottom, kWindowPadding, kWindowPadding, kWindowPadding,
                            kWindowPadding, windowId, false, impl, kCloseImage),
      InteractiveMessageContent(title, text, buttonCount, label1, label2, label3, label4, hasCheckBox, checkBoxId,
                                checkBoxCaption)
{
    m_bOpen = false;
    m_bAutoWidth = m_bAutoHeight = true;
    BuildContent(*this);
}

V2ORInteractiveMessageWindow::~V2ORInteractiveMessageWindow() = default;

void V2ORInteractiveMessageWindow::Redraw(bool full)
{
    V2ORLayoutChildWindow::Redraw(full);
    if (!IsOpen())
        return;
    std::vector<unsigned> buttons;
    for (int i = 0; i < m_nButtonCount; ++i)
        buttons.push_back(kFirstButtonID + static_cast<unsigned>(i));
    const std::string line = PlacementLine(*this, buttons);
    if (line == m_lastPlacement)
        return;
    m_lastPlacement = line;
    TK_LOG("the message window: %s\n", line.c_str());
}

void V2ORInteractiveMessageWindow::DrawSelfBackground(V2ORDevice* device, V2OR::Rect)
{
    getImpl()->DrawSelfBackground(device, m_placement[PlacementWidth], m_placement[PlacementHeight], m_nRow1, m_nRow2, m_nRow3);
}

V2ORInteractiveMessageWindowPrivate* V2ORInteractiveMessageWindow::getImpl()
{
    // The layout window is never built without its half.
    return static_cast<V2ORInteractiveMessageWindowPrivate*>(getWindowImpl());
}
