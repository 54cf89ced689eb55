// The layout window's content: its size (the placement's width and height), the part of
// it shown from the left offset, the scroll buttons that appear when it is wider than
// the window, and drawing it into the back buffer.
#include <algorithm>

#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/v2or_layout_window.h"

namespace {

// The words a margins-and-anchors placement reads; -1: the value is 0 (false).
struct MarginWords {
    int marginLeft, marginTop, marginRight, marginBottom;
    int offsetX, offsetY;
    int rightAnchor, bottomAnchor;
};

// Type 0: offsets from the top-left corner with right and bottom margins. Type 1: four
// margins, offsets from the left or right and the top or bottom by the anchors.
constexpr MarginWords kMarginWords[] = {
    {-1, -1, 5, 6, 7, 8, -1, -1},
    {3, 4, 5, 6, 7, 9, 8, 10},
};

int Word(const V2ORLayoutWindow::PlacementProperties& placement, int index)
{
    return index < 0 ? 0 : placement[index];
}

}  // namespace

bool V2ORLayoutWindow::PlaceByMargins(int type, const V2OR::Rect& area)
{
    const MarginWords& words = kMarginWords[type == 0 ? 0 : 1];
    const int left = Word(m_placement, words.marginLeft), top = Word(m_placement, words.marginTop);
    const int right = Word(m_placement, words.marginRight), bottom = Word(m_placement, words.marginBottom);
    const int offsetX = Word(m_placement, words.offsetX), offsetY = Word(m_placement, words.offsetY);
    const int availableWidth = area.right - area.left - (left + right + offsetX);
    const int availableHeight = area.bottom - area.top - (top + bottom + offsetY);
    if (availableWidth < m_nMinPlaceWidth || availableHeight < m_nMinPlaceHeight)
        return false;
    m_nActualWidth = std::min(m_placement[PlacementWidth], availableWidth);
    m_nActualHeight = std::min(m_placement[PlacementHeight], availableHeight);
    m_nScrollOffset = std::max(0, std::min(m_nScrollOffset, m_placement[PlacementWidth] - m_nActualWidth));
    m_nPlacedX = Word(m_placement, words.rightAnchor) ? area.right - right - offsetX - m_nActualWidth
                                                       : area.left + left + offsetX;
    m_nPlacedY = Word(m_placement, words.bottomAnchor) ? area.bottom - bottom - offsetY - m_nActualHeight
                                                        : area.top + top + offsetY;
    m_nPlacedX += m_nDragOffsetX;
    m_nPlacedY += m_nDragOffsetY;
    return true;
}

void V2ORLayoutWindow::DrawPlaced(bool full)
{
    const bool wereShown = m_bScrollButtonsShown;
    if (CheckScrolls())
        UpdatePlacementValues();
    if (full || wereShown != m_bScrollButtonsShown)
        DrawWindowContent();
}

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
