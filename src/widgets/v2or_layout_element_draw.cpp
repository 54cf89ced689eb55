// Drawing an element and its subtree into a device: its background, its non-ghost
// children in their rectangles, its foreground. A vertically scrollable element draws
// into its own off-screen device and then blends the band at its scroll offset into the
// target; that blend is the repaint request for the whole band.
#include <algorithm>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_layout_element.h"

void V2ORLayoutElement::DrawContainer(V2ORDevice* device, V2OR::Rect rect)
{
    if (!IsValidRect(rect) || !IsEnableDrawing())
        return;
    V2ORDevice* const target = device;
    const V2OR::Rect shown = rect;
    if (m_bScrollableV) {
        device = m_pImpl ? m_pImpl->GetContentDevice(target) : nullptr;
        if (!device)
            return;
        rect = {0, 0, m_nVirtualWidth, m_nVirtualHeight};
    }
    DrawSelfBackground(device, rect);

    const int left = rect.left + m_nPaddingLeft, top = rect.top + m_nPaddingTop;
    const int right = rect.right - m_nPaddingRight, bottom = rect.bottom - m_nPaddingBottom;
    int cursor = m_eType == TopToBottom ? top : m_eType == RightToLeft ? right : left;
    for (V2ORLayoutElement* child : m_children) {
        if (child->m_bGhost)
            continue;
        switch (m_eType) {
        case LeftToRight: {
            const int childRight = std::min(cursor + child->m_nWidth - 1, right);
            child->DrawContainer(device, {cursor, top, childRight, bottom});
            cursor = childRight + 1;
            break;
        }
        case RightToLeft:
            // One column wider than the child, the edge column included; the stop test
            // uses the right padding. The skins' pixel numbers rely on both.
            child->DrawContainer(device, {cursor - child->m_nWidth, top, cursor, bottom});
            cursor -= child->m_nWidth;
            break;
        case TopToBottom: {
            const int childBottom = std::min(cursor + child->m_nHeight - 1, bottom);
            child->DrawContainer(device, {left, cursor, right, childBottom});
            cursor = childBottom + 1;
            break;
        }
        case Overlay:
            child->DrawContainer(device, {left, top, right, bottom});
            break;
        case Leaf:  // has no children
            break;
        }
        const bool full = (m_eType == LeftToRight && cursor > right) || (m_eType == TopToBottom && cursor > bottom) ||
                          (m_eType == RightToLeft && cursor < rect.left + m_nPaddingRight);
        if (full)
            break;
    }

    DrawSelfForeground(device, rect);
    if (m_bScrollableV) {
        const int width = shown.right - shown.left, height = shown.bottom - shown.top;
        m_pImpl->AlphaBlend(target, shown.left, shown.top, width, height, device, 0, m_nVScrollOffset, width, height);
    }
}
