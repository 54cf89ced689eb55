// The layout window's life, its overlays, its own events and what it passes to its half.
#include "widgets/v2or_layout_window.h"

#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_global_event_handler.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_scroll_button.h"

namespace {

// One tick is 25 ms. Life times and the popup's time-out count in ticks of this length.
constexpr int kConstantTimerMs = 25;
constexpr int kScrollButtonWidth = 15;
constexpr int kScrollButtonSize = 50;  // as built; the overlay gives the shown size
constexpr int kCloseButtonSize = 16;
constexpr int kCloseButtonRightInset = 25;  // from the window's right edge to the button's left
constexpr int kCloseButtonTop = 7;

}  // namespace

// The element part is sized from placement words 1 and 2, and the buffer starts at that same size.
V2ORLayoutWindow::V2ORLayoutWindow(V2ORInstanceGlobalData* data, unsigned long style, PlacementProperties placement,
                                   Types type, int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                                   int id, IG2UIControlCommandTarget* target, bool flag,
                                   V2ORLayoutWindowPrivate* impl, int closeImageID, EMovableTypes)
    : V2ORLayoutElement(data, type, placement[PlacementWidth], placement[PlacementHeight], paddingLeft, paddingRight,
                        paddingTop, paddingBottom, static_cast<unsigned>(id), target, impl),
      m_placement(placement),
      m_nBufferWidth(placement[PlacementWidth]),
      m_nBufferHeight(placement[PlacementHeight]),
      m_pExternalTarget(nullptr),
      m_nCloseImageID(closeImageID),
      m_pWindowImpl(impl)
{
    // The window is its own layout window. It registers before it asks the context for its queue,
    // which the context keeps per registered window.
    m_pLayoutWindow = this;
    data->RegisterWindow(this);
    m_pMessageQueue = data->GetWindowMessageQueue(this);
    impl->init(this, data->GetInstance());
    // Automatic sizes keep what the element part computed; the others take the placement's.
    if (!m_bAutoWidth)
        m_nActualWidth = m_placement[PlacementWidth];
    if (!m_bAutoHeight)
        m_nActualHeight = m_placement[PlacementHeight];
    // The half creates its widget only after init has tied it to this window.
    impl->CreateWin(style, flag, m_nPlacedX, m_nPlacedY, m_nActualWidth, m_nActualHeight, m_placement[PlacementWidth],
                    m_placement[PlacementHeight], data->GetHwndParent());
    // Without a target, the window's own handler hears its element messages.
    if (!target)
        m_pMessageTarget = this;

    // Each scroll button is built 50 x 50, but its overlay sets it to 15 px by the window's
    // height. It starts hidden and inactive, and swallows the hits it takes.
    AddOverlayedElement(new V2ORScrollButton(data, V2ORScrollButton::ScrollLeft, kScrollButtonSize, kScrollButtonSize,
                                             0, 0, 0, 0),
                        0, 0, kScrollButtonWidth, m_nActualHeight, false, false, true);
    // Records live in a std::list, so this pointer stays valid as more overlays are added.
    m_pLeftScroll = m_overlays.back();
    AddOverlayedElement(new V2ORScrollButton(data, V2ORScrollButton::ScrollRight, kScrollButtonSize,
                                             kScrollButtonSize, 0, 0, 0, 0),
                        0, 0, kScrollButtonWidth, m_nActualHeight, false, false, true);
    m_pRightScroll = m_overlays.back();
    // A close image of 0 means no close button.
    if (closeImageID != 0)
        AddCloseButton(static_cast<unsigned>(closeImageID));
}

void V2ORLayoutWindow::AddCloseButton(unsigned imageID)
{
    auto* props = new V2ORButton::ButtonProperties;
    props->pImage[0] = new V2ORImage(m_pGlobalData, imageID, false, 0, 0);
    props->pText[0] = new std::wstring();
    props->nLayout = V2ORButton::LayoutTextOverImage;
    props->nID = static_cast<int32_t>(kCloseButtonID);
    props->nWidth = kCloseButtonSize;
    props->nHeight = kCloseButtonSize;
    props->pTarget = this;
    // The button sits 25 px left of the right edge, 7 px down; in a window 300 wide that is x 275.
    // It is visible and active, and reports to the window, whose handler closes it on release.
    AddOverlayedElement(new V2ORButton(m_pGlobalData, props), m_nWidth - kCloseButtonRightInset, kCloseButtonTop,
                        kCloseButtonSize, kCloseButtonSize, true, true, true);
}

V2ORLayoutWindow::~V2ORLayoutWindow()
{
    // The token expires first, so callers further up that hold it stop touching the window as soon
    // as this runs.
    m_alive.reset();
    // The queue goes with the registration: nothing of the tree may use it after that.
    LeaveMessageQueue();
    // The window and every overlay leave the queue before the registration goes with
    // UnRegisterWindow.
    for (OverlayedElement* overlay : m_overlays)
        overlay->element->LeaveMessageQueue();
    m_pGlobalData->UnRegisterWindow(this);
    delete m_pBackgroundImage;
    for (OverlayedElement* overlay : m_overlays) {
        delete overlay->element;
        delete overlay;
    }
    m_overlays.clear();
}

void V2ORLayoutWindow::AddOverlayedElement(V2ORLayoutElement* element, int x, int y, int width, int height,
                                           bool visible, bool active, bool swallowing)
{
    // A null element is ignored, and nothing is recorded for it.
    if (!element)
        return;
    element->m_nActualWidth = width;
    element->m_nActualHeight = height;
    element->SetMessageTarget(this);
    element->m_pParent = this;
    element->m_pLayoutWindow = this;
    // An overlay shares the window's queue instead of having one of its own.
    element->m_pMessageQueue = m_pMessageQueue;
    m_overlays.push_back(new OverlayedElement{element, x, y, visible, active, swallowing});
}

V2ORLayoutWindow::OverlayedElement* V2ORLayoutWindow::GetOverlayedElementControlByID(int id)
{
    // This is a linear search in creation order; the first match wins. The id compares as
    // unsigned, as the element ids are stored.
    for (OverlayedElement* overlay : m_overlays)
        if (overlay->element->m_nID == static_cast<unsigned>(id))
            return overlay;
    return nullptr;
}

V2ORLayoutElement* V2ORLayoutWindow::GetElementControlByID(int id)
{
    // The tree is searched first, so a tree element hides an overlay with the same id.
    if (V2ORLayoutElement* found = V2ORLayoutElement::GetElementControlByID(id))
        return found;
    OverlayedElement* overlay = GetOverlayedElementControlByID(id);
    return overlay ? overlay->element : nullptr;
}

V2ORLayoutElementPrivate* V2ORLayoutWindow::getImpl()
{
    return m_pWindowImpl;
}

int32_t V2ORLayoutWindow::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    if (id == kLeftScrollButtonID || id == kRightScrollButtonID) {
        // A push on a scroll button sets only its own direction. A release, or the pointer
        // leaving, stops both.
        if (event == ControlEventPushed) {
            m_bScrollingLeft = id == kLeftScrollButtonID;
            m_bScrollingRight = id == kRightScrollButtonID;
        } else if (event == ControlEventReleased || event == ControlEventMouseLeave) {
            m_bScrollingLeft = m_bScrollingRight = false;
        }
    }
    // The close button closes only a visible window. The handler stops here if Close deleted it.
    if (id == kCloseButtonID && event == ControlEventReleased && IsVisible()) {
        const auto token = aliveToken();
        Close();
        if (!alive(token))
            return 0;
    }
    if (V2ORGlobalEventHandler* handler = m_pGlobalData->GetGlobalEventHandler())
        handler->SendEvent(id, event, a, b);
    // The external target hears the event only while the half still has its GDK window. Otherwise
    // the result is 0.
    if (m_pExternalTarget && m_pWindowImpl->hasGdkWindow())
        return m_pExternalTarget->ControlEventHandler(id, event, a, b);
    return 0;
}

void V2ORLayoutWindow::reportToExternalTarget(unsigned event)
{
    if (m_pExternalTarget)
        m_pExternalTarget->ControlEventHandler(m_nID, event, 0, 0);
}

void V2ORLayoutWindow::reportToElementTarget(unsigned event, unsigned long a)
{
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, event, a, 0);
}

void V2ORLayoutWindow::ReportOwnEvent(unsigned event)
{
    // When the window is its own element target the first call is skipped, so it hears the event
    // once.
    if (m_pMessageTarget && m_pMessageTarget != this) {
        const auto token = aliveToken();
        m_pMessageTarget->ControlEventHandler(m_nID, event, 0, 0);
        if (!alive(token))
            return;
    }
    ControlEventHandler(m_nID, event, 0, 0);
}

bool V2ORLayoutWindow::OnMove()
{
    if (!m_pMessageTarget)
        return false;
    ReportOwnEvent(ControlEventDragMoved);
    return true;
}

void V2ORLayoutWindow::SetLifeTime(int ms)
{
    m_bLifeTimePaused = false;
    // 1000 ms gives 40 ticks, and anything under 25 ms gives 0, which ends on the next tick that
    // counts. A new life time also resumes a paused one.
    m_nLifeTimeTicks = ms / 25;
    UpdateConstantTimer();
}

void V2ORLayoutWindow::EndLifeTime()
{
    const auto token = aliveToken();
    Close();
    if (alive(token))
        m_bLifeTimePaused = true;
}

bool V2ORLayoutWindow::OnConstantTimer()
{
    // The countdown runs only while the window is visible and unpaused. A life time of 40 ticks
    // takes 40 decrements, then the 41st tick ends it.
    if (m_nLifeTimeTicks != kNoLifeTime && !m_bLifeTimePaused && IsVisible()) {
        if (m_nLifeTimeTicks > 0) {
            --m_nLifeTimeTicks;
        } else if (m_nLifeTimeTicks == 0) {
            const auto token = aliveToken();
            EndLifeTime();
            if (!alive(token))
                return false;
        }
    }
    if (m_bScrollingLeft) {
        // The offset counts from the content's right end, so scrolling left adds 8. It is not
        // clamped here. True asks the caller for a redraw.
        m_nScrollOffset += 8;
        return true;
    }
    if (m_bScrollingRight) {
        m_nScrollOffset -= 8;
        return true;
    }
    return false;
}

bool V2ORLayoutWindow::NeedsConstantTimer()
{
    if (!IsVisible())
        return false;
    // A life time counts while the pointer is away, down to 0 and the tick that ends it.
    if (m_nLifeTimeTicks >= 0 && !m_bLifeTimePaused)
        return true;
    if (m_bScrollingLeft || m_bScrollingRight)
        return true;
    if (DescendantNeedsConstantTimer())
        return true;
    for (OverlayedElement* overlay : m_overlays)
        if (overlay->element->NeedsConstantTimer() || overlay->element->DescendantNeedsConstantTimer())
            return true;
    return false;
}

void V2ORLayoutWindow::UpdateConstantTimer()
{
    const bool needed = NeedsConstantTimer();
    // The half's timer is touched only when the need changes, so repeated calls leave a running
    // timer alone.
    if (needed == m_bConstantTimerRunning)
        return;
    m_bConstantTimerRunning = needed;
    if (needed)
        m_pWindowImpl->StartConstantTimer(kConstantTimerMs);
    else
        m_pWindowImpl->CancelConstantTimer();
}

bool V2ORLayoutWindow::OnMouseEnter()
{
    // While the pointer is over the window, its life time does not count.
    m_bLifeTimePaused = true;
    ControlEventHandler(m_nID, ControlEventMouseEnter, 0, 0);
    return false;
}

bool V2ORLayoutWindow::OnMouseLeave()
{
    m_bLifeTimePaused = false;
    ControlEventHandler(m_nID, ControlEventMouseLeave, 0, 0);
    return false;
}

void V2ORLayoutWindow::CaptureMouse(V2ORLayoutElement* element)
{
    m_pCapturedElement = element;
    m_pWindowImpl->CaptureMouse();
}

void V2ORLayoutWindow::ReleaseMouse(V2ORLayoutElement* element)
{
    // A release from an element that does not hold the capture is ignored.
    if (element != m_pCapturedElement)
        return;
    m_pCapturedElement = nullptr;
    m_pWindowImpl->ReleaseMouse();
}

void V2ORLayoutWindow::StartTimer(unsigned long ms)
{
    m_pWindowImpl->StartSingleTimer(static_cast<int>(ms));
}

void V2ORLayoutWindow::CancelTimer()
{
    m_pWindowImpl->CancelSingleTimer();
}

void V2ORLayoutWindow::SetBackgroundImage(V2ORImage* image)
{
    // The image already held is ignored, so it is not deleted while it is still in use.
    if (image == m_pBackgroundImage)
        return;
    delete m_pBackgroundImage;
    m_pBackgroundImage = image;
}

void V2ORLayoutWindow::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    // Each side gets +1, so a rectangle from 0 to 99 is stretched over 100 px.
    if (m_pBackgroundImage)
        m_pBackgroundImage->StretchBlt(device, rect.left, rect.top, rect.right - rect.left + 1,
                                       rect.bottom - rect.top + 1);
}

void V2ORLayoutWindow::SetPosX(int x)
{
    // This writes only the placement word; the window moves at its next placement.
    m_placement[PlacementOffsetX] = x;
}

void V2ORLayoutWindow::SetPosY(int y)
{
    m_placement[PlacementOffsetY] = y;
}

void V2ORLayoutWindow::show()
{
    m_pWindowImpl->show();
}

void V2ORLayoutWindow::hide()
{
    m_pWindowImpl->hide();
}

void V2ORLayoutWindow::disable()
{
    m_pWindowImpl->disable();
}

void V2ORLayoutWindow::enable()
{
    m_pWindowImpl->enable();
}

void V2ORLayoutWindow::update()
{
    m_pWindowImpl->update();
}

bool V2ORLayoutWindow::IsEnabled()
{
    return m_pWindowImpl->IsEnabled();
}

void V2ORLayoutWindow::updateParent()
{
    m_pWindowImpl->updateParent();
}

void V2ORLayoutWindow::SetFocus()
{
    m_pWindowImpl->setFocus();
}

void V2ORLayoutWindow::PrivTimerEvent()
{
    CallConstantTimer();
}

void V2ORLayoutWindow::PrivSingleTimerEvent()
{
    reportToExternalTarget(ControlEventTimer);
}

void V2ORLayoutWindow::PrivEnterKeyEvent()
{
    reportToElementTarget(ControlEventEnterKey);
}

void V2ORLayoutWindow::SetClickAndDragOffsetX(int dx)
{
    V2OR::Rect parent;
    if (!getParentWindowRect(&parent))
        return;
    const int parentWidth = parent.right - parent.left;
    // The left edge the window would have with dx in place of the current drag offset. If that
    // leaves the parent on either side, the offset becomes half the width difference instead.
    const int left = m_nPlacedX - m_nDragOffsetX + dx;
    if (left < parent.left)
        m_nDragOffsetX = (m_nWidth - parentWidth) / 2;
    else if (left + m_nWidth > parent.right)
        m_nDragOffsetX = (parentWidth - m_nWidth) / 2;
    else
        m_nDragOffsetX = dx;
}

void V2ORLayoutWindow::SetClickAndDragOffsetY(int dy)
{
    // A vertical drag offset is taken only while the placed y is not negative.
    if (m_nPlacedY >= 0)
        m_nDragOffsetY = dy;
}

V2ORLayoutWindow::operator GtkWidget*()
{
    return *m_pWindowImpl;
}

GtkWidget* V2ORLayoutWindow::getParentWindow()
{
    return m_pWindowImpl->getParentWindow();
}

bool V2ORLayoutWindow::getWindowRect(GtkWidget* widget, V2OR::Rect* rect)
{
    return V2ORLayoutWindowPrivate::getWindowRect(widget, rect);
}

bool V2ORLayoutWindow::getFrameRect(GtkWidget* widget, V2OR::Rect* rect)
{
    return V2ORLayoutWindowPrivate::getFrameRect(widget, rect);
}

bool V2ORLayoutWindow::getMonitorRect(GtkWidget* widget, V2OR::Rect* rect)
{
    return V2ORLayoutWindowPrivate::getMonitorRect(widget, rect);
}

bool V2ORLayoutWindow::getScreenRect(GtkWidget* widget, V2OR::Rect* rect)
{
    return V2ORLayoutWindowPrivate::getScreenRect(widget, rect);
}

bool V2ORLayoutWindow::getWindowRect(V2OR::Rect* rect)
{
    return getWindowRect(static_cast<GtkWidget*>(*this), rect);
}

bool V2ORLayoutWindow::getFrameRect(V2OR::Rect* rect)
{
    return getFrameRect(static_cast<GtkWidget*>(*this), rect);
}

bool V2ORLayoutWindow::getParentWindowRect(V2OR::Rect* rect)
{
    GtkWidget* parent = getParentWindow();
    // A null parent gives false and leaves the rectangle untouched.
    return parent && getWindowRect(parent, rect);
}

bool V2ORLayoutWindow::getParentFrameRect(V2OR::Rect* rect)
{
    GtkWidget* parent = getParentWindow();
    return parent && getFrameRect(parent, rect);
}

bool V2ORLayoutWindow::isWindow(GtkWidget* widget)
{
    return V2ORLayoutWindowPrivate::isWindow(widget);
}

bool V2ORLayoutWindow::isVisible(GtkWidget* widget)
{
    return V2ORLayoutWindowPrivate::isVisible(widget);
}
