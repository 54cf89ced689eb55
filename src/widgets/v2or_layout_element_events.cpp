// The element tree's events: hit-testing a mouse event into element messages queued on
// the window, delivering a message to the element's handlers, the constant timer, and
// the enter and leave bookkeeping of mouse moves.
#include "widgets/v2or_layout_element.h"

template <typename Visit>
void V2ORLayoutElement::forEachHitChild(int x, int y, Visit visit)
{
    // The bottom bound adds the scroll offset because MouseEvent has already added it to y. For
    // example, height 100, paddings 4 and offset 20: y from 4 to 115 hits.
    const bool inRowBand = m_nPaddingTop <= y && y < m_nVScrollOffset + m_nActualHeight - m_nPaddingBottom;
    // The edge starts at the inner side the children begin from. For a right-to-left row that is
    // the right padding line, measured from the actual width.
    int edge = m_eType == RightToLeft ? m_nActualWidth - m_nPaddingRight
               : m_eType == TopToBottom ? m_nPaddingTop
                                         : m_nPaddingLeft;
    for (V2ORLayoutElement* child : m_children) {
        if (child->m_bGhost)
            continue;
        switch (m_eType) {
        case LeftToRight: {
            const int width = child->m_nActualWidth;
            // Each child's band is its actual width, starting at the left padding. The third test
            // keeps a child that runs past the right padding from claiming that padding. For
            // example, padding 3 and widths 10 and 20: x 3 to 12 reaches the first child as 0 to
            // 9, and x 13 to 32 reaches the second as 0 to 19.
            if (edge <= x && x < edge + width && x < m_nActualWidth - m_nPaddingRight && inRowBand)
                visit(child, x - edge, y - m_nPaddingTop);
            edge += width;
            break;
        }
        case RightToLeft: {
            const int width = child->m_nActualWidth;
            // Bands run leftward from the edge, and the child gets x relative to its own left
            // side.
            if (edge - width <= x && x < edge && inRowBand)
                visit(child, x - (edge - width), y - m_nPaddingTop);
            edge -= width;
            break;
        }
        case TopToBottom: {
            const int height = child->m_nActualHeight;
            // In a column, x is tested against the side paddings and y against the running edge;
            // the child gets y relative to its own top.
            if (edge <= y && y < edge + height && m_nPaddingLeft <= x && x < m_nActualWidth - m_nPaddingRight)
                visit(child, x - m_nPaddingLeft, y - edge);
            edge += height;
            break;
        }
        case Overlay:
            // Every non-ghost overlay child gets the point unchanged, wherever it lies.
            visit(child, x, y);
            break;
        case Leaf:
            break;
        }
    }
}

bool V2ORLayoutElement::MouseEvent(UserEventType type, unsigned long flags, int x, int y)
{
    if (!IsEnableDrawing())
        return false;
    // The offset is added once per level, so nested scrollable elements each shift the point by
    // their own offset.
    y += m_nVScrollOffset;
    if (m_eType == Leaf || m_children.empty())
        return EnqueueUserEvent(type, flags, x, y);
    bool queued = false;
    V2ORLayoutElement* lastHit = nullptr;
    // Each hit child recurses first, so the innermost message is queued before its containers'
    // messages. lastHit ends as the last child visited.
    forEachHitChild(x, y, [&](V2ORLayoutElement* child, int childX, int childY) {
        queued |= child->MouseEvent(type, flags, childX, childY);
        lastHit = child;
    });
    // An overlay's children all get the event, and so does the overlay itself.
    const bool swallowed = m_eType != Overlay && lastHit && type >= 0 && type < kUserEventTypes &&
                           lastHit->m_bStopPropagation[type];
    // Only the last hit child's stop flag counts, and a type outside the flag array never
    // swallows. Otherwise the container's own message is queued after its children's.
    if (!swallowed)
        queued |= EnqueueUserEvent(type, flags, x, y);
    return queued;
}

bool V2ORLayoutElement::IsActiveElementXY(int x, int y)
{
    if (!IsEnableDrawing())
        return false;
    y += m_nVScrollOffset;
    if (m_eType == Leaf)
        return !m_bPassive;
    bool active = false;
    forEachHitChild(x, y, [&](V2ORLayoutElement* child, int childX, int childY) {
        active = active || child->IsActiveElementXY(childX, childY);
    });
    return active;
}

bool V2ORLayoutElement::EnqueueUserEvent(UserEventType type, unsigned long flags, int x, int y)
{
    if (!m_pMessageQueue)
        return false;
    // Flags are cut to 32 bits. Each message keeps the element pointer, which DropMessagesFor
    // matches on.
    m_pMessageQueue->push({this, type, static_cast<uint32_t>(flags), x, y});
    return true;
}

bool V2ORLayoutElement::CallUserEvent(UserEventType type, unsigned long flags, int x, int y)
{
    switch (type) {
    case UserEventMouseMove: {
        // The bookkeeping runs before the handler, and both always run; a change from either one
        // asks for a redraw.
        const bool changed = HandleMouseMove(flags, x, y);
        const bool handled = OnMouseMove(flags, x, y);
        return changed || handled;
    }
    case UserEventLButtonDown:
        return OnLButtonDown(flags, x, y);
    case UserEventLButtonDblClick:
        return OnLButtonDblClick(flags, x, y);
    case UserEventLButtonUp:
        return OnLButtonUp(flags, x, y);
    case UserEventMButtonDown:
        return OnMButtonDown(flags, x, y);
    case UserEventMButtonUp:
        return OnMButtonUp(flags, x, y);
    case UserEventHover:
        return OnMouseHover(flags, x, y);
    case UserEventConstantTimer:
        return OnConstantTimer();
    }
    return false;
}

void V2ORLayoutElement::CallConstantTimer()
{
    // The message is queued whatever NeedsConstantTimer says. Without a queue the call returns
    // false, and the children are still visited.
    EnqueueUserEvent(UserEventConstantTimer, 0, 0, 0);
    for (V2ORLayoutElement* child : m_children)
        child->CallConstantTimer();
}

bool V2ORLayoutElement::DescendantNeedsConstantTimer()
{
    // The search stops at the first descendant with work, depth first; this element's own
    // NeedsConstantTimer is not asked.
    for (V2ORLayoutElement* child : m_children)
        if (child->NeedsConstantTimer() || child->DescendantNeedsConstantTimer())
            return true;
    return false;
}

bool V2ORLayoutElement::HandleMouseMove(unsigned long, int x, int y)
{
    // Past the right or bottom edge the element loses the pointer, and SetMouseOver then clears
    // its children too.
    if (x >= m_nActualWidth || y >= m_nActualHeight)
        return SetMouseOver(false);
    const bool entered = SetMouseOver(true);
    const bool inside = m_nPaddingLeft <= x && x < m_nActualWidth - m_nPaddingRight && m_nPaddingTop <= y &&
                        y < m_nActualHeight - m_nPaddingBottom;
    if (inside)
        return entered;
    // On the padding: no child is under the pointer.
    const bool left = SetChildrenMouseNotOver(nullptr);
    return entered || left;
}

bool V2ORLayoutElement::SetMouseOver(bool over)
{
    if (m_bMouseOver == over)
        return false;
    if (over) {
        // Siblings lose the pointer, except inside an overlay, where children lie on top
        // of each other.
        if (m_pParent && m_pParent->m_eType != Overlay)
            m_pParent->SetChildrenMouseNotOver(nullptr);
        // A sibling's leave handler runs before this element's enter handler.
        m_bMouseOver = true;
        OnMouseEnter();
    } else {
        // Children are cleared before this element's flag and handler, so leave handlers run
        // innermost first.
        SetChildrenMouseNotOver(nullptr);
        m_bMouseOver = false;
        OnMouseLeave();
    }
    return true;
}

bool V2ORLayoutElement::SetChildrenMouseNotOver(V2ORLayoutElement* except)
{
    bool changed = false;
    for (V2ORLayoutElement* child : m_children)
        if (child != except)
            changed |= child->SetMouseOver(false);
    return changed;
}

void DropMessagesFor(V2ORElementQueue& queue, const V2ORLayoutElement* element)
{
    if (queue.empty())
        return;
    // std::queue has no erase, so the queue is drained into a second queue that keeps the other
    // messages in order, then swapped back.
    V2ORElementQueue kept;
    for (; !queue.empty(); queue.pop())
        if (queue.front().element != element)
            kept.push(queue.front());
    queue.swap(kept);
}
