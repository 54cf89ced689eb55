/*
 * Draws one progress line: the icon picked by the state, then a text that is rendered into an
 * image on the first draw and reused after that. The constructor loads all three icons up front.
 * With width 0 it sizes the item from the text and the pending icon. The static CalcRequiredSize
 * adds up the same width from the context's global style font, so a size can be known before an
 * item exists. SetState changes only the field, so the new icon appears at the next draw.
 */
#include "widgets/v2or_progress_item.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr unsigned kFailedIcon = 10315;
constexpr int kTextOffset = 25;  // from the icon's left edge to the text
constexpr int kIconGap = 5;
constexpr V2OR::TextFlags kTextFlags = static_cast<V2OR::TextFlags>(33);  // left, centred vertically

}  // namespace

V2ORProgressItem::V2ORProgressItem(V2ORInstanceGlobalData* context, const wchar_t* text, int width, int height,
                                   int state, unsigned id, int paddingLeft, int paddingRight, int paddingTop,
                                   int paddingBottom, V2ORToolTipWindow* tooltip)
    : V2ORControl(context, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, nullptr,
                  tooltip, new V2ORLayoutElementPrivate()),
      m_pIcon1(new V2ORImage(context, 246, false, 0, 0)),
      m_pIcon2(new V2ORImage(context, 247, false, 0, 0)),
      m_pIcon3(new V2ORImage(context, kFailedIcon, false, 0, 0)),
      m_text(text ? text : L""),
      m_nState(state)
{
    // Only a zero width triggers measuring: with a non-zero width, the given height is kept as it
    // is, even when it is 0.
    if (width != 0)
        return;
    const V2OR::Size size = V2ORTextImage::CalcRequiredSize(m_text.c_str(), m_pStyleSheet->m_pFont, V2OR::TextFlags{});
    // Example: left padding 4, text 100 wide and icon 16 wide give 4 + 100 + 16 + 5 = 125.
    m_nWidth = m_nActualWidth = m_nPaddingLeft + size.width + m_pIcon1->GetWidth() + kIconGap;
    // Example: text 14 high, icon 16 high and top padding 2 give 2 + 16 = 18.
    if (height == 0)
        m_nHeight = m_nActualHeight = m_nPaddingTop + std::max(size.height, m_pIcon1->GetHeight());
    // Reached with either a measured height or the height the caller passed.
    SetVirtualSize(m_nWidth, m_nHeight);
}

V2ORProgressItem::~V2ORProgressItem()
{
    // Null when the item was never drawn, which delete accepts.
    delete m_pTextImage;
    delete m_pIcon1;
    delete m_pIcon2;
    delete m_pIcon3;
}

// States 1, 2 and 3 map to the three icons in order. Every other value gets no icon.
V2ORImage* V2ORProgressItem::iconOfState() const
{
    switch (m_nState) {
    case 1:
        return m_pIcon1;
    case 2:
        return m_pIcon2;
    case 3:
        return m_pIcon3;
    default:
        return nullptr;
    }
}

void V2ORProgressItem::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    const int x = rect.left + m_nPaddingLeft, y = rect.top + m_nPaddingTop;
    // Without an icon the text still starts kTextOffset right of the padded corner, so the text
    // column stays in the same place.
    if (V2ORImage* icon = iconOfState())
        icon->AlphaBlend(device, x, y, 255);
    // Built here because it needs the device. Its box is the actual size less the paddings and
    // kTextOffset, for example 125 - 4 - 0 - 25 = 96 wide. It is kept, so later size or text
    // changes do not re-render it.
    if (!m_pTextImage)
        m_pTextImage = new V2ORTextImage(device, m_pStyleSheet->m_pFont, m_text.c_str(), -1,
                                         m_nActualWidth - m_nPaddingLeft - m_nPaddingRight - kTextOffset,
                                         m_nActualHeight - m_nPaddingTop - m_nPaddingBottom, kTextFlags,
                                         m_pStyleSheet->m_nTextColor);
    m_pTextImage->Draw(device, x + kTextOffset, y);
}

V2OR::Size V2ORProgressItem::CalcRequiredSize(V2ORInstanceGlobalData* context, std::wstring text)
{
    // A temporary pending image, loaded only to read its width and released on return.
    const V2ORImage pending(context, 246, false, 0, 0);
    V2OR::Size size =
        V2ORTextImage::CalcRequiredSize(text.c_str(), context->GetGlobalStyleSheet()->m_pFont, V2OR::TextFlags{});
    size.width += pending.GetWidth() + kIconGap;
    return size;
}
