/*
 * Implements the check box: the constructor loads its five images and, when both sizes are 0,
 * sizes the control from its label. DrawSelfBackground paints the highlight, the box and the
 * label, and OnLButtonDown asks the target before flipping m_bTicked. The label's text image is
 * built lazily at the first draw from the actual size at that moment and kept until destruction.
 * CalcRequiredSize measures a label the same way without building a control.
 */
#include "widgets/v2or_check_box.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr unsigned kClearImage = 220, kTickedImage = 219;
constexpr unsigned kHoverLeftImage = 270, kHoverMiddleImage = 271, kHoverRightImage = 272;
constexpr int kBoxSize = 13;          // the box is drawn at this size whatever its image's
constexpr int kBoxInset = 2;          // from the left padding to the box
constexpr int kLabelGap = 5;          // from the box image's own width to the label
const V2OR::TextFlags kLabelFlags = V2OR::TextLeft | V2OR::TextVCenter;

V2ORImage* SingleImage(V2ORInstanceGlobalData* context, unsigned id)
{
    return new V2ORImage(context, id, false, 0, 0);
}

}  // namespace

V2ORCheckBox::V2ORCheckBox(V2ORInstanceGlobalData* context, const wchar_t* text, int width, int height, bool ticked,
                           int id, int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                           V2ORToolTipWindow* tooltip)
    : V2ORControl(context, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom,
                  static_cast<unsigned>(id), nullptr, tooltip, new V2ORLayoutElementPrivate()),
      m_pClearImage(SingleImage(context, kClearImage)),
      m_pTickedImage(SingleImage(context, kTickedImage)),
      m_pHoverLeft(SingleImage(context, kHoverLeftImage)),
      m_pHoverMiddle(SingleImage(context, kHoverMiddleImage)),
      m_pHoverRight(SingleImage(context, kHoverRightImage)),
      m_label(text),
      m_bTicked(ticked)
{
    m_bPassive = false;
    // Only when both are 0. Example: left padding 5, a 60 x 14 label and a 13 x 13 box image give
    // 5 + 60 + 13 + 5 = 83 wide, and with top padding 0, max(14, 13) = 14 high.
    if (width == 0 && height == 0) {
        const V2OR::Size label =
            V2ORTextImage::CalcRequiredSize(m_label, m_pStyleSheet->m_pFont, static_cast<V2OR::TextFlags>(0));
        m_nWidth = paddingLeft + label.width + m_pTickedImage->GetWidth() + kLabelGap;
        m_nHeight = paddingTop + std::max(label.height, m_pTickedImage->GetHeight());
        SetVirtualSize(m_nWidth, m_nHeight);
    }
    // Set in both cases, so a size that was passed in is used as it is.
    m_nActualWidth = m_nWidth;
    m_nActualHeight = m_nHeight;
}

V2ORCheckBox::~V2ORCheckBox()
{
    delete m_pTextImage;
    delete m_pClearImage;
    delete m_pTickedImage;
    delete m_pHoverLeft;
    delete m_pHoverMiddle;
    delete m_pHoverRight;
}

V2OR::Size V2ORCheckBox::CalcRequiredSize(V2ORInstanceGlobalData* context, std::wstring text)
{
    const V2OR::Size label = V2ORTextImage::CalcRequiredSize(text.c_str(), context->GetGlobalStyleSheet()->m_pFont,
                                                             static_cast<V2OR::TextFlags>(0));
    const V2ORImage ticked(context, kTickedImage, false, 0, 0);  // loaded only to be measured
    // Unlike the constructor, this takes the label's height alone, not the taller of label and
    // box.
    return {label.width + ticked.GetWidth() + kLabelGap, label.height};
}

bool V2ORCheckBox::OnLButtonDown(unsigned long flags, int x, int y)
{
    // The token expires if the control is destroyed, which the base handler or the target's answer
    // may cause; each step after such a call checks it before touching members.
    const auto alive = aliveToken();
    V2ORControl::OnLButtonDown(flags, x, y);
    if (alive.expired())
        return false;
    if (m_pMessageTarget) {
        const int32_t veto = m_pMessageTarget->ControlEventHandler(
            m_nID, m_bTicked ? ControlEventReleased : ControlEventPushed, 0, 0);
        if (alive.expired() || veto != 0)
            return false;
    }
    // Reached only with no target or with a zero answer; the state flips without a repaint here.
    m_bTicked = !m_bTicked;
    return true;
}

void V2ORCheckBox::drawHighlight(V2ORDevice* device, const V2OR::Rect& rect)
{
    const int height = m_nActualHeight;
    const int left = rect.left + m_nPaddingLeft;
    // Example with rect.left 0, paddings 5 and 2, actual width 83 and end pieces 3 wide: the left
    // piece spans 5 to 8, the middle 8 to 78 (70 stretched) and the right 78 to 81.
    const int right = rect.left + m_nActualWidth - m_nPaddingRight;  // where the right part ends
    const int middleLeft = left + m_pHoverLeft->GetWidth();
    const int rightLeft = right - m_pHoverRight->GetWidth();
    m_pHoverLeft->AlphaBlend(device, left, rect.top, m_pHoverLeft->GetWidth(), height, 255);
    m_pHoverMiddle->AlphaBlend(device, middleLeft, rect.top, rightLeft - middleLeft, height, 255);
    m_pHoverRight->AlphaBlend(device, rightLeft, rect.top, m_pHoverRight->GetWidth(), height, 255);
}

void V2ORCheckBox::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    V2ORImage* box = m_bTicked ? m_pTickedImage : m_pClearImage;
    if (m_bMouseOver && m_pStyleSheet->m_bDrawBackground)
        drawHighlight(device, rect);
    const int top = rect.top + m_nPaddingTop;
    // The box is drawn at 13 x 13, but labelLeft below uses the image's own width.
    box->AlphaBlend(device, rect.left + m_nPaddingLeft + kBoxInset, top, kBoxSize, kBoxSize, 255);
    const int labelLeft = rect.left + m_nPaddingLeft + box->GetWidth() + kLabelGap;
    // Width worked: actual width 83, paddings 5 and 2 and a 13-wide box image give labelLeft =
    // rect.left + 23 and a text width of 83 - 2 - 23 = 58; rect.left cancels out.
    if (!m_pTextImage)
        m_pTextImage = new V2ORTextImage(m_pStyleSheet->m_pFont, m_label, m_label.GetLength(),
                                         rect.left + m_nActualWidth - m_nPaddingRight - labelLeft,
                                         m_nActualHeight - m_nPaddingTop - m_nPaddingBottom, kLabelFlags,
                                         m_pStyleSheet->m_nTextColor);
    m_pTextImage->Draw(device, labelLeft, top);
}
