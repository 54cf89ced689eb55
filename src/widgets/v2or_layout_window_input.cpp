// The layout window's mouse entry points: overlays first, then the tree at content x;
// horizontal drag-scrolling, click-and-drag moving and the pointer capture. Every call
// that may reach outside code (an element losing the pointer reports it, the external
// target hears presses) is followed by a check that the window still exists.
#include <algorithm>

#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_layout_window.h"

// Each active overlay is hit-tested against its own rectangle in window coordinates, not shifted
// by the left offset. Every overlay that is hit gets the event in its local coordinates, and each
// one missed loses the mouse-over. The result is true if any overlay that was hit swallows the
// event.
bool V2ORLayoutWindow::OverlaysMouseEvent(UserEventType type, unsigned long flags, int x, int y)
{
    const auto token = aliveToken();
    bool swallowed = false;
    for (OverlayedElement* overlay : m_overlays) {
        if (!overlay->active)
            continue;
        V2ORLayoutElement* element = overlay->element;
        const bool hit = x >= overlay->x && y >= overlay->y && x < overlay->x + element->m_nActualWidth &&
                         y < overlay->y + element->m_nActualHeight;
        if (!hit) {
            element->SetMouseOver(false);
            // If the window is gone, true is returned, so a caller that trusts the result skips
            // the tree.
            if (!alive(token))
                return true;
            continue;
        }
        element->MouseEvent(type, flags, x - overlay->x, y - overlay->y);
        // The loop does not stop at the first swallowing overlay: if two overlapping overlays are
        // hit and only one swallows, both still get the event.
        swallowed = swallowed || overlay->swallowing;
    }
    return swallowed;
}

void V2ORLayoutWindow::TreeMouseEvent(UserEventType type, unsigned long flags, int x, int y)
{
    // The scroll offset counts from the right end of the content. With content width 1000, shown
    // width 400 and scroll offset 100, LeftOffset is 500, so window x 10 reaches content x 510.
    MouseEvent(type, flags, x + LeftOffset(), y);
}

void V2ORLayoutWindow::CapturedMouseEvent(UserEventType type, unsigned long flags, int x, int y)
{
    V2ORLayoutElement* element = m_pCapturedElement;
    // There is no null check: the callers call this only while m_pCapturedElement is set.
    element->MouseEvent(type, flags, x + LeftOffset() + m_nPosX - element->m_nPosX, y + m_nPosY - element->m_nPosY);
}

bool V2ORLayoutWindow::DragScroll(unsigned long flags, int x)
{
    // A scroll drag counts only while its button is still held in flags and the style allows that
    // button.
    const bool middle = m_bMiddleDragging && (m_nStyle & kStyleMiddleDragScrolls) && (flags & kMouseMiddleButton);
    const bool left = m_bLeftDragging && (m_nStyle & kStyleLeftDragScrolls) && (flags & kMouseLeftButton);
    if (!middle && !left)
        return false;
    const int before = m_nScrollOffset;
    const int end = m_placement[PlacementWidth] - m_nActualWidth;
    // The pointer's travel since the last move is added to the offset, clamped to [0, end]. With
    // end 600 and offset 590, a move of +20 gives 600. If the content is narrower than the window,
    // end is negative and the offset stays 0.
    m_nScrollOffset = std::max(0, std::min(m_nScrollOffset + x - m_nLastDragX, end));
    // The last x is updated even when the offset was clamped, so a reverse move takes effect at
    // once.
    m_nLastDragX = x;
    return m_nScrollOffset != before;
}

void V2ORLayoutWindow::DragMove()
{
    int x = m_nLastMouseX, y = m_nLastMouseY;
    // The last position is passed in, so if the call leaves x and y as they are, this counts as no
    // motion.
    m_pWindowImpl->getAbsoluteMouseCoordinates(x, y);
    if (x == m_nLastMouseX && y == m_nLastMouseY)
        return;
    m_nLastMouseX = x;
    m_nLastMouseY = y;
    const int beforeX = m_nDragOffsetX, beforeY = m_nDragOffsetY;
    // Mode 1 moves in x, 2 in y and 3 in both. The offset is the start offset plus the pointer's
    // travel since the press: start 10, pressed at 300, now at 340 gives 50.
    if (m_nDragMode == 1 || m_nDragMode == 3)
        m_nDragOffsetX = x + m_nDragOffsetXStart - m_nDragMouseX;
    if (m_nDragMode == 2 || m_nDragMode == 3)
        m_nDragOffsetY = y + m_nDragOffsetYStart - m_nDragMouseY;
    // Any change moves the window, back to where the drag began included.
    if (m_nDragOffsetX == beforeX && m_nDragOffsetY == beforeY)
        return;
    const auto token = aliveToken();
    if (OnMove() && alive(token))
        Redraw(true);
}

void V2ORLayoutWindow::PrivMouseMoveEvent(unsigned long flags, int x, int y)
{
    const auto token = aliveToken();
    // The scroll is updated first, so it follows the pointer even while an element holds the
    // capture.
    bool changed = DragScroll(flags, x);
    if (m_pCapturedElement) {
        CapturedMouseEvent(UserEventMouseMove, flags, x, y);
    } else if (!m_bMiddleDragging) {
        const bool swallowed = OverlaysMouseEvent(UserEventMouseMove, flags, x, y);
        if (!alive(token))
            return;
        if (swallowed)
            changed = SetMouseOver(false) || changed;
        else
            TreeMouseEvent(UserEventMouseMove, flags, x, y);
        if (!alive(token))
            return;
    }
    // A redraw comes first and DragMove is skipped for this move. The next move catches up,
    // because DragMove compares against the last pointer position it stored.
    if (changed) {
        Redraw(true);
        return;
    }
    if (m_bDragging)
        DragMove();
}

void V2ORLayoutWindow::PrivMouseLeftButtonDownEvent(unsigned long flags, int x, int y)
{
    const auto token = aliveToken();
    if (m_nStyle & kStyleLeftDragScrolls) {
        m_bLeftDragging = true;
        m_nLastDragX = x;
    }
    // This is tested before the overlays and the tree hear the press, so their handling does not
    // change whether a drag starts.
    const bool active = IsActiveElementXY(x + LeftOffset(), y);
    const bool swallowed = OverlaysMouseEvent(UserEventLButtonDown, flags, x, y);
    if (!alive(token))
        return;
    if (!swallowed)
        TreeMouseEvent(UserEventLButtonDown, flags, x, y);
    if (m_nDragMode != 0 && !active) {
        m_bDragging = true;
        int pointerX = 0, pointerY = 0;
        m_pWindowImpl->getAbsoluteMouseCoordinates(pointerX, pointerY);
        // The press position is stored as both the origin and the last position, so DragMove sees
        // no change until the pointer moves.
        m_nDragMouseX = m_nLastMouseX = pointerX;
        m_nDragMouseY = m_nLastMouseY = pointerY;
        CaptureMouse(this);
    }
    if (!active)
        reportToExternalTarget(ControlEventLButtonDown);
}

void V2ORLayoutWindow::PrivMouseLeftButtonUpEvent(unsigned long flags, int x, int y)
{
    const auto token = aliveToken();
    if (m_pCapturedElement) {
        // In the captured element's own coordinates, as its moves are.
        CapturedMouseEvent(UserEventLButtonUp, flags, x, y);
    } else {
        const bool swallowed = OverlaysMouseEvent(UserEventLButtonUp, flags, x, y);
        if (!alive(token))
            return;
        if (!swallowed)
            TreeMouseEvent(UserEventLButtonUp, flags, x, y);
    }
    if (!m_bDragging)
        return;
    m_bDragging = false;
    // The current offsets become the new start, so the next drag goes on from where this one left
    // off.
    m_nDragOffsetXStart = m_nDragOffsetX;
    m_nDragOffsetYStart = m_nDragOffsetY;
    ReleaseMouse(this);
    if (alive(token))
        ReportOwnEvent(ControlEventDragEnded);
}

void V2ORLayoutWindow::PrivMouseLeftButtonDoubleClickEvent(unsigned long flags, int x, int y)
{
    const auto token = aliveToken();
    const bool swallowed = OverlaysMouseEvent(UserEventLButtonDblClick, flags, x, y);
    if (!alive(token))
        return;
    if (!swallowed)
        TreeMouseEvent(UserEventLButtonDblClick, flags, x, y);
    // Unlike a press, a double click is reported even over an active element.
    reportToExternalTarget(ControlEventLButtonDblClick);
}

void V2ORLayoutWindow::PrivMouseMidButtonDownEvent(unsigned long flags, int x, int y)
{
    // A middle drag starts whatever is under the pointer.
    if (m_nStyle & kStyleMiddleDragScrolls) {
        m_bMiddleDragging = true;
        m_nLastDragX = x;
    }
    TreeMouseEvent(UserEventMButtonDown, flags, x, y);
    const auto token = aliveToken();
    // A middle press clears the window's hover; the window is redrawn only if that changed
    // something.
    if (SetMouseOver(false) && alive(token))
        Redraw(true);
}

void V2ORLayoutWindow::PrivMouseMidButtonUpEvent(unsigned long flags, int x, int y)
{
    // This is cleared even if the style never set it.
    m_bMiddleDragging = false;
    TreeMouseEvent(UserEventMButtonUp, flags, x, y);
}

void V2ORLayoutWindow::PrivMouseHoverEvent(unsigned long flags, int x, int y)
{
    const auto token = aliveToken();
    const bool swallowed = OverlaysMouseEvent(UserEventHover, flags, x, y);
    if (alive(token) && !swallowed)
        TreeMouseEvent(UserEventHover, flags, x, y);
}

void V2ORLayoutWindow::PrivMouseLeaveEvent()
{
    const auto token = aliveToken();
    m_bMiddleDragging = false;
    bool changed = false;
    // Inactive overlays are skipped.
    for (OverlayedElement* overlay : m_overlays) {
        if (!overlay->active)
            continue;
        changed = overlay->element->SetMouseOver(false) || changed;
        if (!alive(token))
            return;
    }
    changed = SetMouseOver(false) || changed;
    if (changed && alive(token))
        Redraw(true);
}
