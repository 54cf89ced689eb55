/*
 * Implements a level control whose level is set from the pointer's x while the left button is
 * held, and drawn as a cropped bar over a background. A press captures the mouse and sets
 * m_bPressed, moves update the level only while pressed, and the release clears the flag and frees
 * the mouse. Each level change is sent to the message target, if there is one.
 */
#include "widgets/v2or_volume.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"

V2ORVolume::V2ORVolume(V2ORInstanceGlobalData* context, unsigned levelImageId, unsigned backgroundImageId,
                       unsigned disabledImageId, int width, int height, int paddingLeft, int paddingRight,
                       int paddingTop, int paddingBottom, int id)
    : V2ORControl(context, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom,
                  static_cast<unsigned>(id), nullptr, nullptr, new V2ORLayoutElementPrivate()),
      m_pLevelImage(new V2ORImage(context, levelImageId, false, 0, 0)),
      m_pBackgroundImage(new V2ORImage(context, backgroundImageId, false, 0, 0)),
      m_pDisabledImage(new V2ORImage(context, disabledImageId, false, 0, 0))
{
    m_bPassive = false;
}

V2ORVolume::~V2ORVolume()
{
    delete m_pLevelImage;
    delete m_pBackgroundImage;
    delete m_pDisabledImage;
}

bool V2ORVolume::setLevelAt(int x)
{
    // For example, with left padding 4, bar width 80 and x 44: (44-4)*100/80 = 50. An x left of
    // the bar clamps to 0 and one right of it to 100. Callers check that the width is positive
    // before this divides by it.
    m_nLevel = std::clamp((x - m_nPaddingLeft) * 100 / m_pLevelImage->GetWidth(), 0, 100);
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, ControlEventSliderMoved, static_cast<unsigned long>(m_nLevel), 0);
    return true;
}

bool V2ORVolume::OnLButtonDown(unsigned long, int x, int y)
{
    if (m_bDisabled || m_pLevelImage->GetWidth() <= 0)
        return false;
    // Only rows on the bar count, its bottom row included. x is not checked, so a press left or
    // right of the bar sets 0 or 100.
    if (y < m_nPaddingTop || y > m_nPaddingTop + m_pLevelImage->GetHeight())
        return false;
    m_bPressed = true;
    CaptureMouse(this);
    return setLevelAt(x);
}

bool V2ORVolume::OnMouseMove(unsigned long, int x, int)
{
    if (m_bDisabled || !m_bPressed || m_pLevelImage->GetWidth() <= 0)
        return false;
    return setLevelAt(x);
}

bool V2ORVolume::OnLButtonUp(unsigned long, int, int)
{
    if (m_bDisabled)
        return false;
    m_bPressed = false;
    ReleaseMouse(this);
    return false;
}

void V2ORVolume::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    const int x = rect.left + m_nPaddingLeft, y = rect.top + m_nPaddingTop;
    if (m_bDisabled) {
        m_pDisabledImage->AlphaBlend(device, x, y, 255);
        return;
    }
    m_pBackgroundImage->AlphaBlend(device, x, y, 255);
    m_pLevelImage->AlphaBlendCrop(device, x, y, m_nLevel * m_pLevelImage->GetWidth() / 100,
                                  m_pLevelImage->GetHeight(), 255);
}
