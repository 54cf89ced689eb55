// The layout window's content: its size (the placement's width and height), the part of
// it shown from the left offset, the scroll buttons that appear when it is wider than
// the window, and drawing it into the back buffer.
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/v2or_layout_window.h"

int V2ORLayoutWindow::LeftOffset()
{
    return m_placement[PlacementWidth] - m_nActualWidth - m_nScrollOffset;
}

void V2ORLayoutWindow::SetVirtualSize(int width, int height)
{
    m_placement[PlacementWidth] = width;
    m_placement[PlacementHeight] = height;
    V2ORLayoutElement::SetVirtualSize(width, height);
    m_nBufferWidth = width;
    m_nBufferHeight = height;
    if (!m_bAutoWidth && !m_bAutoHeight)
        UpdatePlacementValues();
}

void V2ORLayoutWindow::ResizeToContent()
{
    V2ORLayoutElement::ResizeToContent();
    SetVirtualSize(m_nWidth, m_nHeight);
    m_nActualWidth = m_nWidth;
    m_nActualHeight = m_nHeight;
}

void V2ORLayoutWindow::PrivResizeEvent(int width, int height)
{
    if (m_nBufferWidth >= width)
        return;
    int grown = m_nBufferWidth;
    while (grown < width)
        grown += 1000;
    SetVirtualSize(grown, height);
}

void V2ORLayoutWindow::DrawWindowContent()
{
    V2ORDevice* device = m_pWindowImpl->getDevice();
    if (!device)
        return;
    // The back buffer has the visible size: the content is drawn shifted left by the
    // left offset, the overlays where they are seen.
    const int left = LeftOffset();
    DrawContainer(device, {-left, 0, m_placement[PlacementWidth] - left, m_placement[PlacementHeight]});
    for (OverlayedElement* overlay : m_overlays) {
        if (!overlay->visible)
            continue;
        V2ORLayoutElement* element = overlay->element;
        element->DrawContainer(device, {overlay->x, overlay->y, overlay->x + element->m_nActualWidth,
                                        overlay->y + element->m_nActualHeight});
    }
}

bool V2ORLayoutWindow::HideScrollButton(OverlayedElement* overlay)
{
    // A hidden button hears neither its release nor the pointer leaving: its scrolling
    // stops here, whether or not the pointer was seen over it.
    if (overlay == m_pLeftScroll)
        m_bScrollingLeft = false;
    else
        m_bScrollingRight = false;
    overlay->element->SetMouseOver(false);
    overlay->visible = overlay->active = false;
    return true;
}

bool V2ORLayoutWindow::CheckScrolls()
{
    if (!(m_nStyle & kStyleScrollButtons) || !m_pLeftScroll || !m_pRightScroll)
        return false;
    const int shown = m_nActualWidth, content = m_placement[PlacementWidth], offset = m_nScrollOffset;
    // At the right edge whenever it shows (the first time too).
    m_pRightScroll->x = shown - m_pRightScroll->element->m_nActualWidth;
    if (!m_bScrollButtonsShown) {
        if (shown >= content)
            return false;
        m_bScrollButtonsShown = true;
        m_pLeftScroll->visible = m_pLeftScroll->active = offset < content - shown;
        m_pRightScroll->visible = m_pRightScroll->active = offset > 0;
        return true;
    }
    if (shown >= content) {
        m_bScrollButtonsShown = false;
        HideScrollButton(m_pLeftScroll);
        HideScrollButton(m_pRightScroll);
        return true;
    }
    if (offset >= content - shown && m_pLeftScroll->visible)
        return HideScrollButton(m_pLeftScroll);
    if (offset <= 0 && m_pRightScroll->visible)
        return HideScrollButton(m_pRightScroll);
    if (offset < content - shown && !m_pLeftScroll->visible) {
        m_pLeftScroll->visible = m_pLeftScroll->active = true;
        return true;
    }
    if (offset > 0 && !m_pRightScroll->visible) {
        m_pRightScroll->visible = m_pRightScroll->active = true;
        return true;
    }
    return false;
}
