/*
 * Builds the ribbon as a popup with a three-image background and a fixed height, and keeps its
 * screen placement tied to its parent window. placeUnderParent writes the offset words from the
 * parent's and the screen's rectangles, Open calls it before each opening, and the constant timer
 * calls it again while the ribbon is shown and the parent frame has moved.
 */
#include "toolbar/v2or_ribbon.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_image.h"

namespace {

constexpr int kPadding = 3;
constexpr unsigned kLeftImage = 276, kMiddleImage = 277, kRightImage = 278;
// Words of the placement (type 2 on the screen).
constexpr int kMarginLeft = 3, kMarginRight = 5, kOffsetX = 7, kOffsetY = 9;

}  // namespace

V2ORRibbon::V2ORRibbon(V2ORInstanceGlobalData* data, PlacementProperties placement, V2ORLayoutPopupWindowPrivate* impl)
    : V2ORLayoutPopupWindow(data, placement, LeftToRight, kPadding, kPadding, kPadding, kPadding, 0, 0, nullptr, true,
                            false, impl ? impl : new V2ORLayoutPopupWindowPrivate),
      m_pLeft(new V2ORImage(data, kLeftImage, false, 0, 0)),
      m_pMiddle(new V2ORImage(data, kMiddleImage, false, 0, 0)),
      m_pRight(new V2ORImage(data, kRightImage, false, 0, 0))
{
    m_nID = kElementId;
}

V2ORRibbon::~V2ORRibbon()
{
    delete m_pLeft;
    delete m_pMiddle;
    delete m_pRight;
}

void V2ORRibbon::ResizeToContent()
{
    V2ORLayoutElement::ResizeToContent();
    SetVirtualSize(m_nWidth, kHeight);
}

void V2ORRibbon::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    const int width = m_nActualWidth, height = m_nActualHeight;
    const int left = m_pLeft->GetWidth(), right = m_pRight->GetWidth();
    m_pLeft->AlphaBlend(device, rect.left, rect.top, left, height, 255);
    // The side images keep their own widths and the middle stretches between them: width 300 with
    // sides 10 and 12 draws the middle 278 wide, starting 10 in.
    m_pMiddle->AlphaBlend(device, rect.left + left, rect.top, width - left - right, height, 255);
    m_pRight->AlphaBlend(device, rect.left + width - right, rect.top, right, height, 255);
}

void V2ORRibbon::placeUnderParent()
{
    V2OR::Rect parent, screen;
    if (!getParentWindowRect(&parent) || !getScreenRect(getParentWindow(), &screen))
        return;
    V2ORLayoutWindowPrivate* half = getWindowImpl();
    half->windowToMonitorCoordinates(parent.left, parent.top);
    half->windowToMonitorCoordinates(parent.right, parent.bottom);
    const int width = m_placement[PlacementWidth];
    const int room = parent.right - screen.left - m_placement[kMarginLeft] - m_placement[kMarginRight];
    int offsetX = screen.right - parent.right;
    // A ribbon wider than the room left of the parent's right edge has its offset cut by the
    // shortfall, never below 0: room 380 and width 500 turn offset 1520 into 1400.
    if (room < width)
        offsetX = std::max(0, offsetX - (width - room));
    m_placement[kOffsetX] = offsetX;
    m_placement[kOffsetY] = parent.top;
}

void V2ORRibbon::Open(bool flag)
{
    placeUnderParent();
    V2ORLayoutPopupWindow::Open(flag);
}

bool V2ORRibbon::OnConstantTimer()
{
    const V2OR::Rect before = m_parentFrame;
    const auto token = aliveToken();
    const bool redraw = V2ORLayoutPopupWindow::OnConstantTimer();
    // The base tick may destroy the ribbon; the token check keeps the code below from touching it
    // then.
    if (!alive(token))
        return false;
    if (m_parentFrame == before)
        return redraw;
    if (IsVisible())
        placeUnderParent();
    return true;
}
