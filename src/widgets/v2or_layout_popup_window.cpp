// The popup window's life, placement, opening and closing.
#include "widgets/v2or_layout_popup_window.h"

#include <algorithm>

#include "toolkit/gtk/window_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"

// Builds a window of style 6 with styleFlag, else 2, that cannot be moved, and gives `target` to
// the base as its element target and then as its external target. The time-out countdown starts
// here, so a popup times out even before its first Open.
V2ORLayoutPopupWindow::V2ORLayoutPopupWindow(V2ORInstanceGlobalData* data, PlacementProperties placement, Types type,
                                             int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                                             int closeImageID, int id, IG2UIControlCommandTarget* target,
                                             bool createFlag, bool styleFlag, V2ORLayoutPopupWindowPrivate* impl)
    : V2ORLayoutWindow(data, styleFlag ? 6 : 2, placement, type, paddingLeft, paddingRight, paddingTop, paddingBottom,
                       id, target, createFlag, impl, closeImageID, MovableNone)
{
    // The context's time-out replaces the default before the countdown starts. With 2000 ms,
    // restartTimeout gives 2000 / 25 = 80 ticks.
    m_nTimeoutMs = data->GetWidgetTimeouts().popupTimeoutMs;
    restartTimeout();
    // The parent's frame as it is now, so that the first readParentFrame after opening reports a
    // move only when the frame differs from this one. Without a parent the frame keeps its
    // default.
    getParentFrameRect(&m_parentFrame);
    SetExternalMessageTarget(target);
    // The popup stays on the context's list until the destructor takes it off.
    data->AddPopupWindow(this);
}

V2ORLayoutPopupWindow::~V2ORLayoutPopupWindow()
{
    m_pGlobalData->RemovePopupWindow(this);
}

V2ORLayoutPopupWindowPrivate* V2ORLayoutPopupWindow::popupImpl() const
{
    return static_cast<V2ORLayoutPopupWindowPrivate*>(getWindowImpl());
}

bool V2ORLayoutPopupWindow::parentOnScreen(V2OR::Rect& area)
{
    // The parent's allocation, whose two corners are then converted one by one through the half's
    // window-to-screen conversion.
    if (!getParentWindowRect(&area))
        return false;
    popupImpl()->windowToScreenCoordinates(area.left, area.top);
    popupImpl()->windowToScreenCoordinates(area.right, area.bottom);
    return true;
}

bool V2ORLayoutPopupWindow::UpdatePlacementValues()
{
    V2OR::Rect parent;
    // Without a parent, or its rectangle, nothing is placed. Redraw then hides the window until a
    // later placement succeeds.
    if (!getWindowImpl()->hasParentWindow() || !parentOnScreen(parent))
        return false;
    const int type = m_placement[PlacementType];
    switch (type) {
    // Type 0 takes its fixed size from words 1 and 2 and needs no scroll. With parent.left 100,
    // word 7 at 10 and no drag, it is placed at x 110, and m_nPosX below becomes 10.
    case 0:
        m_nActualWidth = m_placement[PlacementWidth];
        m_nActualHeight = m_placement[PlacementHeight];
        m_nScrollOffset = 0;
        m_nPlacedX = parent.left + m_placement[7] + m_nDragOffsetX;
        m_nPlacedY = parent.top + m_placement[8] + m_nDragOffsetY;
        break;
    case 1:
        if (!PlaceByMargins(1, parent))
            return false;
        break;
    // Type 2 places by margins on the monitor's screen rectangle, then turns that point into
    // parent-client coordinates. It returns here, skipping the relative position and the flexible
    // update below.
    case 2: {
        V2OR::Rect screen;
        if (!getScreenRect(getParentWindow(), &screen))
            return false;
        if (!PlaceByMargins(1, screen))
            return false;
        popupImpl()->monitorToClientCoordinates(m_nPlacedX, m_nPlacedY);
        Toolkit::Point position{m_nPlacedX, m_nPlacedY};
        if (GtkWidget* parentWidget = getParentWindow())
            Toolkit::ScreenToClient(parentWidget, &position);
        m_nPosX = position.x;
        m_nPosY = position.y;
        UpdateElements();
        return true;
    }
    case 3: {
        // The width follows the parent on every placement. A parent 800 wide with words 3 and 5 at
        // 10 and word 7 at 0 gives 780, and that is stored as the placement width too.
        const int width = parent.right - parent.left - m_placement[3] - m_placement[5] - m_placement[7];
        m_placement[PlacementWidth] = width;
        m_nActualWidth = width;
        m_nActualHeight = m_placement[PlacementHeight];
        m_nScrollOffset = 0;
        m_nPlacedX = parent.left + m_placement[3] + m_nDragOffsetX;
        m_nPlacedY = parent.top + m_placement[4] + m_placement[8] + m_nDragOffsetY;
        // The buffer grows in whole steps of 1000. From 500 to hold 1780 it goes 1500, then 2500.
        if (m_nBufferWidth < width) {
            int grown = m_nBufferWidth;
            while (grown < width)
                grown += 1000;
            SetVirtualSize(grown, m_placement[PlacementHeight]);
        }
        break;
    }
    // Type 4 is centred on the last-read frame's size, counted from the parent's corner. A frame
    // 1000 wide and word 1 at 200 give parent.left + 400. The scroll offset is left as it was.
    case 4:
        m_nActualWidth = m_placement[PlacementWidth];
        m_nActualHeight = m_placement[PlacementHeight];
        m_nPlacedX = parent.left + (m_parentFrame.right - m_parentFrame.left) / 2 - m_placement[PlacementWidth] / 2 +
                     m_nDragOffsetX;
        m_nPlacedY = parent.top + (m_parentFrame.bottom - m_parentFrame.top) / 2 -
                     m_placement[PlacementHeight] / 2 + m_placement[8] + m_nDragOffsetY;
        break;
    default:
        return false;
    }
    // Every type but 4 keeps its position relative to the parent's corner. Type 4 keeps the placed
    // value itself.
    m_nPosX = type == 4 ? m_nPlacedX : m_nPlacedX - parent.left;
    m_nPosY = type == 4 ? m_nPlacedY : m_nPlacedY - parent.top;
    UpdateElements();
    // Only type 3 changes its width with the parent, so only it has its flexible elements laid out
    // again.
    if (type == 3)
        UpdateFlexibleElements();
    return true;
}

void V2ORLayoutPopupWindow::Redraw(bool full)
{
    if (!m_bVisible)
        return;
    // A failed placement hides the window but leaves it visible and open, so later redraws keep
    // trying.
    if (!UpdatePlacementValues()) {
        popupImpl()->hide();
        m_bHiddenUnplaced = true;
        return;
    }
    // Its parent had no room for it then (as while the plug-in area moves into full
    // screen): it comes back now that it fits.
    if (m_bHiddenUnplaced) {
        m_bHiddenUnplaced = false;
        popupImpl()->show();
    }
    // The back buffer takes the slid height before the content is drawn into it: drawn
    // once, at the size shown.
    popupImpl()->resizeBackBuffer(m_nActualWidth, m_nActualHeight - static_cast<int>(m_dSlidePos * m_nActualHeight));
    DrawPlaced(full);
    // With m_dSlidePos 0.25 and a height of 100, the buffer drawn above is 75 rows, while the full
    // size goes to the half with the slide position and alpha.
    popupImpl()->putWindowToScreen(m_nPlacedX, m_nPlacedY, m_nActualWidth, m_nActualHeight, LeftOffset(),
                                   m_dSlidePos, m_byAlpha);
    // What was redrawn may have started or ended work for ticks (an element shown).
    UpdateConstantTimer();
    // The owner's hook runs last; nothing of the window is used after it.
    if (onRedrawn)
        onRedrawn();
}

bool V2ORLayoutPopupWindow::readParentFrame()
{
    // The flag clears even when the read fails, so a missing parent does not make every tick ask
    // again.
    m_bParentFrameStale = false;
    V2OR::Rect frame;
    if (!getWindowImpl()->hasParentWindow() || !getParentFrameRect(&frame) || frame == m_parentFrame)
        return false;
    m_parentFrame = frame;
    return true;
}

void V2ORLayoutPopupWindow::Open(bool flag)
{
    // The previous states are taken before both flags are set, because the two steps below depend
    // on them.
    const bool wasOpen = m_bOpen, wasVisible = m_bVisible;
    m_bOpen = m_bVisible = true;
    // Opened again, it times out afresh: a countdown left from an earlier opening (the
    // pointer left it before it closed) would close the new one at once or soon. Not
    // while the pointer rests on it: the countdown stays stopped then.
    if (!wasOpen && !m_bMouseOver) {
        m_bTimedOut = false;
        restartTimeout();
    }
    // Hidden, it followed nothing of its parent: where the parent is now, and its moves
    // from now on.
    if (!wasVisible) {
        readParentFrame();
        popupImpl()->watchParentMoves(true);
    }
    popupImpl()->enable();
    popupImpl()->show();
    // The result is not checked: a placement that fails is handled by the next Redraw, which hides
    // the window.
    UpdatePlacementValues();
    popupImpl()->Open(flag);
    // Both animations take one tick: a fade to the target alpha, or a slide to 0, which is fully
    // shown.
    if (m_eAnimation == Fade)
        StartFadeAnimation(m_byTargetAlpha, 1);
    else
        StartSlideUpAnimation(0.0, 1);
    reportToElementTarget(ControlEventWindowOpened);
}

void V2ORLayoutPopupWindow::Open(int x, int y)
{
    // The point goes to monitor coordinates, then becomes word 9 and a right margin in word 7.
    // With the screen from 0 to 1920, x 1000 and width 200, the margin is 720. With x 1800 it
    // would be -80, so 0 is used.
    popupImpl()->windowToMonitorCoordinates(x, y);
    V2OR::Rect screen;
    getScreenRect(getParentWindow(), &screen);
    m_placement[9] = y;
    m_placement[7] = std::max(screen.right - (x + screen.left + m_placement[PlacementWidth]), 0);
    Open(false);
}

void V2ORLayoutPopupWindow::Close()
{
    if (!m_bOpen || m_bCloseBlocked)
        return;
    // The flag clears before outside code runs, so a Close re-entered from OnParentWindowClosing
    // returns at once.
    m_bOpen = false;
    const auto token = aliveToken();
    OnParentWindowClosing();
    if (!alive(token))
        return;
    // Closing animates to fully transparent or fully slid away. The window is hidden only when
    // animate calls vanish at the end.
    if (m_eAnimation == Fade)
        StartFadeAnimation(0, 1);
    else
        StartSlideUpAnimation(1.0, 1);
    reportToElementTarget(ControlEventWindowClosed);
}

// The slide position is reset to 0, so a fading window is shown whole. UpdateConstantTimer then
// starts ticks, since m_nAnimTicks is above 0.
void V2ORLayoutPopupWindow::StartFadeAnimation(unsigned char alpha, int ticks)
{
    m_nAnimTicks = ticks;
    m_eAnimation = Fade;
    m_dSlidePos = 0.0;
    m_byFadeTarget = alpha;
    UpdateConstantTimer();
}

void V2ORLayoutPopupWindow::StartSlideUpAnimation(double target, int ticks)
{
    // A sliding window is fully opaque whatever an earlier fade left.
    m_byAlpha = 255;
    m_eAnimation = Slide;
    m_nAnimTicks = ticks;
    m_dSlideTarget = target;
    UpdateConstantTimer();
}
