// The element tree's layout: placing a child as it is added, laying the children out
// again, sharing free space among flexible children and sizing a container to its
// content. A ghost child takes no part in any of it.
#include <algorithm>

#include "widgets/contract_check.h"
#include "widgets/v2or_layout_element.h"

void V2ORLayoutElement::AddElement(V2ORLayoutElement* child)
{
    if (!child)
        return;
    V2OR_REQUIRE(m_eType != Leaf, "AddElement on a leaf");
    // Inner sizes come from the container's actual size at the time of the call; UpdateElements
    // recomputes them later from the final size.
    const int innerWidth = m_nActualWidth - m_nPaddingLeft - m_nPaddingRight;
    const int innerHeight = m_nActualHeight - m_nPaddingTop - m_nPaddingBottom;
    switch (m_eType) {
    case LeftToRight:
        child->m_nActualWidth = child->m_nWidth;
        child->m_nActualHeight = innerHeight;
        child->m_nPosX = m_nPosX + m_nCursorX;
        child->m_nPosY = m_nPosY + m_nPaddingTop;
        m_nCursorX += child->m_nWidth;
        // In a row the Y cursor holds the tallest requested height, for auto height below, while
        // the X cursor advances by each requested width.
        m_nCursorY = std::max(m_nCursorY, child->m_nHeight);
        break;
    case RightToLeft:
        // The cursor moves before placement, and the child's left edge is the actual width less
        // the cursor. For example, width 100, cursor starting at 5 and child width 20: cursor 25,
        // child at 75 from the container's left.
        m_nCursorX += child->m_nWidth;
        child->m_nPosX = m_nPosX + m_nActualWidth - m_nCursorX;
        child->m_nPosY = m_nPosY + m_nPaddingTop;
        child->m_nActualWidth = child->m_nWidth;
        // In an auto-height row the child's height is left as it was.
        if (!m_bAutoHeight)
            child->m_nActualHeight = innerHeight;
        break;
    case TopToBottom:
        if (!m_bAutoWidth)
            child->m_nActualWidth = innerWidth;
        child->m_nActualHeight = child->m_nHeight;
        child->m_nPosX = m_nPosX + m_nPaddingLeft;
        child->m_nPosY = m_nPosY + m_nCursorY;
        m_nCursorY += child->m_nHeight;
        // In a column the X cursor holds the widest actual width, which with auto width is the
        // child's own earlier actual width.
        m_nCursorX = std::max(m_nCursorX, child->m_nActualWidth);
        break;
    case Overlay:
    case Leaf:
        // Overlay children take the inner area; their position is set only by UpdateElements.
        child->m_nActualWidth = innerWidth;
        child->m_nActualHeight = innerHeight;
        break;
    }
    // The cursor already holds the first padding, so it counts twice; the 5 comes with
    // every call. The skins' pixel numbers rely on both.
    if (m_bAutoWidth)
        m_nWidth = m_nActualWidth = m_nPaddingLeft + m_nPaddingRight + m_nCursorX + 5;
    if (m_bAutoHeight)
        m_nHeight = m_nActualHeight = m_nPaddingTop + m_nPaddingBottom + m_nCursorY;
    // For example, paddings 4 and 4 and one 30-wide child in a new row: cursor 34, width 4+4+34+5
    // = 47, virtual width 42 without the 5.
    if (m_bAutoWidth || m_bAutoHeight)
        SetVirtualSize(m_nPaddingLeft + m_nPaddingRight + m_nCursorX, m_nPaddingTop + m_nPaddingBottom + m_nCursorY);
    // A child with no target inherits the container's; a target set before the call is kept.
    if (!child->m_pMessageTarget)
        child->m_pMessageTarget = m_pMessageTarget;
    adopt(child);
    m_children.push_back(child);
    // The child hears of its size only after it is linked, so an override can already reach its
    // parent, window and queue.
    child->ParentContainerChanged();
}

void V2ORLayoutElement::UpdateElements()
{
    // The cursors are reset from the paddings on every pass, so the pass can repeat. The first
    // child starts at the left padding, or at the right one in a right-to-left row.
    m_nCursorX = m_eType == RightToLeft ? m_nPaddingRight : m_nPaddingLeft;
    m_nCursorY = m_nPaddingTop;
    V2OR_REQUIRE(m_eType != Leaf || m_children.empty(), "UpdateElements on a leaf with children");
    const int innerWidth = m_nActualWidth - m_nPaddingLeft - m_nPaddingRight;
    const int innerHeight = m_nActualHeight - m_nPaddingTop - m_nPaddingBottom;
    for (V2ORLayoutElement* child : m_children) {
        if (child->m_bGhost)
            continue;
        // Sizes are saved before the pass so that ParentContainerChanged fires only on a real
        // change.
        const int oldWidth = child->m_nActualWidth, oldHeight = child->m_nActualHeight;
        switch (m_eType) {
        case LeftToRight:
            child->m_nActualWidth = child->m_nWidth;
            child->m_nPosX = m_nPosX + m_nCursorX;
            // Unlike AddElement, a row places children at the Y cursor, which after the reset is
            // the top padding.
            child->m_nPosY = m_nPosY + m_nCursorY;
            child->m_nActualHeight = innerHeight;
            m_nCursorX += child->m_nWidth;
            break;
        case RightToLeft:
            m_nCursorX += child->m_nWidth;
            child->m_nActualWidth = child->m_nWidth;
            child->m_nPosX = m_nPosX + m_nActualWidth - m_nCursorX;
            child->m_nPosY = m_nPosY + m_nCursorY;
            child->m_nActualHeight = innerHeight;
            break;
        case TopToBottom:
            child->m_nPosX = m_nPosX + m_nCursorX;
            child->m_nPosY = m_nPosY + m_nCursorY;
            child->m_nActualWidth = innerWidth;
            child->m_nActualHeight = child->m_nHeight;
            m_nCursorY += child->m_nHeight;
            break;
        case Overlay:
        case Leaf:
            child->m_nPosX = m_nPosX + m_nCursorX;
            child->m_nPosY = m_nPosY + m_nCursorY;
            child->m_nActualWidth = innerWidth;
            child->m_nActualHeight = innerHeight;
            break;
        }
        adopt(child);
        if (child->m_nActualWidth != oldWidth || child->m_nActualHeight != oldHeight)
            child->ParentContainerChanged();
        // A child is laid out only after its own size and position are set, so each level works
        // from its parent's final values. Positions stay in window coordinates.
        child->UpdateElements();
    }
}

void V2ORLayoutElement::UpdateFlexibleElements()
{
    V2OR_REQUIRE(m_eType >= Leaf && m_eType <= Overlay, "UpdateFlexibleElements with an unknown type");
    if (m_eType == Leaf || m_eType == Overlay)
        return;
    // Both kinds of row share width; only a column shares height.
    const bool horizontal = m_eType != TopToBottom;
    double unsharedWeight = 0.0;
    int fixed = 0;
    for (const V2ORLayoutElement* child : m_children) {
        if (child->m_bGhost)
            continue;
        if (child->m_bFlexible)
            unsharedWeight += child->m_dWeight;
        else
            fixed += horizontal ? child->m_nWidth : child->m_nHeight;
    }
    // A column's free space keeps its vertical paddings (the skins rely on it).
    int free = horizontal ? m_nActualWidth - m_nPaddingLeft - m_nPaddingRight - fixed : m_nActualHeight - fixed;
    // For example, a row 200 wide with paddings 5 and 5 and a fixed 40-wide child leaves 150 free.
    free = std::max(free, 0);
    for (V2ORLayoutElement* child : m_children) {
        if (child->m_bGhost || !child->m_bFlexible)
            continue;
        // With no weight left, the remaining children keep their sizes and no division by zero
        // happens.
        if (unsharedWeight == 0.0)
            break;
        // Each flexible child takes its weight's part of what is still free, then leaves the pool,
        // so a clamp moves the difference to later children. For example, free 150 with weights 1
        // and 2: 50, then 100. With FlexMax 30 on the first: 30, then 120.
        int share = static_cast<int>(child->m_dWeight / unsharedWeight * free);
        if (child->m_nFlexMin != -1)
            share = std::max(share, child->m_nFlexMin);
        if (child->m_nFlexMax != -1)
            share = std::min(share, child->m_nFlexMax);
        if (horizontal)
            child->m_nWidth = child->m_nActualWidth = share;
        else
            child->m_nHeight = child->m_nActualHeight = share;
        // Free space never goes below 0, so a FlexMin that overshoots leaves later children a
        // share of 0 before their own clamps.
        free = std::max(free - share, 0);
        unsharedWeight -= child->m_dWeight;
    }
}

void V2ORLayoutElement::ResizeToContent()
{
    int width = 0, height = 0;
    bool flexibleChild = false;
    for (V2ORLayoutElement* child : m_children) {
        if (child->m_bGhost)
            continue;
        // Children size themselves first, bottom up, so their requested sizes are current when
        // added here.
        child->ResizeToContent();
        switch (m_eType) {
        case LeftToRight:
        case RightToLeft:
            // Flexible children add nothing along the main axis; UpdateFlexibleElements gives them
            // space.
            if (child->m_bFlexible)
                flexibleChild = true;
            else
                width += child->m_nWidth;
            height = std::max(height, child->m_nHeight);
            break;
        case TopToBottom:
            width = std::max(width, child->m_nWidth);
            if (child->m_bFlexible)
                flexibleChild = true;
            else
                height += child->m_nHeight;
            break;
        case Overlay:
        case Leaf:
            width = std::max(width, child->m_nWidth);
            height = std::max(height, child->m_nHeight);
            break;
        }
    }
    if (m_eType == Leaf)
        return;
    // For example, a row with paddings 2 and 2, fixed children 30 and 40 and m_nMinWidth 50: width
    // is max(74, 50) = 74.
    m_nWidth = std::max(m_nPaddingLeft + width + m_nPaddingRight, m_nMinWidth);
    m_nHeight = std::max(height + m_nPaddingTop + m_nPaddingBottom, m_nMinHeight);
    // Shares are computed from the container's current actual size, which this method does not
    // change; only the requested size was set above.
    if (flexibleChild)
        UpdateFlexibleElements();
}
