/*
 * An arrow button that tells its target when it is pressed, released or left by the pointer. It
 * draws a stretched background, a centred arrow and, on top, a highlight. All three images are
 * loaded by the constructor and deleted by the destructor. The mouse handlers set m_bPressed,
 * which together with m_bMouseOver decides whether the highlight is drawn.
 */
#include "widgets/v2or_scroll_button.h"

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"

namespace {

constexpr unsigned kScrollButtonBackgroundImage = 277;
constexpr unsigned kLeftArrowImage = 215;
constexpr unsigned kRightArrowImage = 212;
constexpr unsigned kHighlightImage = 271;

}  // namespace

V2ORScrollButton::V2ORScrollButton(V2ORInstanceGlobalData* data, Type type, int width, int height, int paddingLeft,
                                   int paddingRight, int paddingTop, int paddingBottom)
    : V2ORLayoutElement(data, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, 0, nullptr,
                        new V2ORLayoutElementPrivate()),
      m_pBackgroundImage(new V2ORImage(data, kScrollButtonBackgroundImage, false, 0, 0)),
      m_pArrowImage(new V2ORImage(data, type == ScrollLeft ? kLeftArrowImage : kRightArrowImage, false, 0, 0)),
      m_pHighlightImage(new V2ORImage(data, kHighlightImage, false, 0, 0)),
      m_eScrollType(type)
{
}

V2ORScrollButton::~V2ORScrollButton()
{
    delete m_pBackgroundImage;
    delete m_pArrowImage;
    delete m_pHighlightImage;
}

unsigned V2ORScrollButton::ReportedID() const
{
    // Only ScrollLeft gives the left id; any other type value gives the right id.
    return m_eScrollType == ScrollLeft ? kLeftScrollButtonID : kRightScrollButtonID;
}

bool V2ORScrollButton::report(unsigned event)
{
    // Without a target nothing is sent, yet the handlers still answer true, so the window redraws
    // the changed highlight.
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(ReportedID(), event, 0, 0);
    return true;
}

bool V2ORScrollButton::OnLButtonDown(unsigned long, int, int)
{
    m_bPressed = true;
    return report(ControlEventPushed);
}

bool V2ORScrollButton::OnLButtonUp(unsigned long, int, int)
{
    m_bPressed = false;
    return report(ControlEventReleased);
}

bool V2ORScrollButton::OnMouseLeave()
{
    // Leaving clears the pressed state, so the press alone no longer keeps the highlight.
    const bool redraw = report(ControlEventMouseLeave);
    m_bPressed = false;
    return redraw;
}

void V2ORScrollButton::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    m_pBackgroundImage->StretchBlt(device, rect.left, rect.top, m_nActualWidth, m_nActualHeight);
    // Integer centring: a button 20 wide with an arrow 8 wide puts the arrow 6 px in. An arrow
    // wider than the button gets a negative offset.
    const int x = rect.left + (m_nActualWidth - m_pArrowImage->GetWidth()) / 2;
    const int y = rect.top + (m_nActualHeight - m_pArrowImage->GetHeight()) / 2;
    m_pArrowImage->AlphaBlend(device, x, y, 255);
}

void V2ORScrollButton::DrawSelfForeground(V2ORDevice* device, V2OR::Rect rect)
{
    // Passing the size stretches the highlight over the whole button.
    if (m_bMouseOver || m_bPressed)
        m_pHighlightImage->AlphaBlend(device, rect.left, rect.top, m_nActualWidth, m_nActualHeight, 255);
}
