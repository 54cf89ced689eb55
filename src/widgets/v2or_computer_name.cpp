/*
 * Draws the computer's name inside an optional three-part frame that shrinks to the name and cuts
 * the name with "..." when the row leaves too little room. Resize measures the name and "..."
 * whenever the text or font changes. DrawSelfBackground rebuilds both text images on every paint
 * and records how much of the area it used in m_nVisibleWidth. The mouse handlers compare the
 * pointer against m_nVisibleWidth, so the tooltip reacts only over what was last drawn.
 * fittingPart keeps the cut name for one width, and Resize invalidates it.
 */
#include "widgets/v2or_computer_name.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/text_fit.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

// The three image ids of the frame: the ends keep their own widths and the middle one is stretched
// between them.
constexpr unsigned kFrameLeft = 258, kFrameMiddle = 259, kFrameRight = 260;
constexpr int kInset = 12;  // between the frame's edges and the name, on either side
// Measured once per Resize and drawn right after the end of the cut name.
const wchar_t* const kEllipsis = kCutTextEnding;

}  // namespace

V2ORComputerName::V2ORComputerName(V2ORInstanceGlobalData* context, const wchar_t* text, int paddingLeft,
                                   int paddingRight, int paddingTop, int paddingBottom, int id,
                                   IG2UIControlCommandTarget* target, V2ORToolTipWindow* tooltip, bool drawFrame)
    : V2ORControl(context, Leaf, 10, 10, paddingLeft, paddingRight, paddingTop, paddingBottom,
                  static_cast<unsigned>(id), target, tooltip, new V2ORLayoutElementPrivate()),
      m_text(text ? text : L""),
      m_pFrameLeft(new V2ORImage(context, kFrameLeft, false, 0, 0)),
      m_pFrameMiddle(new V2ORImage(context, kFrameMiddle, false, 0, 0)),
      m_pFrameRight(new V2ORImage(context, kFrameRight, false, 0, 0)),
      m_bDrawFrame(drawFrame)
{
    // Flexible: the layout gives it the width the row leaves, so the drawn size comes from the
    // rect and not from the requested 10 x 10.
    m_bFlexible = true;
    // Measures the name before the first draw, since DrawSelfBackground relies on m_nTextWidth and
    // m_nEllipsisWidth.
    Resize();
}

V2ORComputerName::~V2ORComputerName()
{
    // Both text images stay null until the first draw that reaches them, and deleting null does
    // nothing.
    delete m_pTextImage;
    delete m_pEllipsisImage;
    delete m_pFrameLeft;
    delete m_pFrameMiddle;
    delete m_pFrameRight;
}

void V2ORComputerName::Resize()
{
    // Measured with default text flags, not the style's m_eTextFlags that the images are rendered
    // with.
    const V2OR::Size name = V2ORTextImage::CalcRequiredSize(m_text.c_str(), m_pStyleSheet->m_pFont, V2OR::TextFlags{});
    m_nTextWidth = name.width;
    m_nTextHeight = name.height;
    m_nEllipsisWidth = V2ORTextImage::CalcRequiredSize(kEllipsis, m_pStyleSheet->m_pFont, V2OR::TextFlags{}).width;
    // The cached cut name was made for the old text or font, so the next cut must be measured
    // again.
    m_nFittingWidth = -1;
}

void V2ORComputerName::UpdateText(const wchar_t* text)
{
    // The image shows the old text; the next DrawSelfBackground builds a new one.
    delete m_pTextImage;
    m_pTextImage = nullptr;
    m_text = text ? text : L"";
    Resize();
}

// The cache is keyed on width alone, so repeated paints at one width call FittingBeginning only
// once.
const std::wstring& V2ORComputerName::fittingPart(int width)
{
    if (width == m_nFittingWidth)
        return m_fittingPart;
    m_nFittingWidth = width;
    m_fittingPart = FittingBeginning(m_text, m_pStyleSheet->m_pFont, width);
    return m_fittingPart;
}

void V2ORComputerName::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (m_bHidden)
        return;
    const int left = rect.left + m_nPaddingLeft;
    int top = rect.top + m_nPaddingTop, bottom = rect.bottom - m_nPaddingBottom;
    // Example with no paddings and a name 100 px wide: for a rect 300 wide, right = min(300, 124)
    // = 124, so nothing is cut; for a rect 80 wide, right = 80 and width = 56 < 100, so the name
    // is cut.
    const int right = std::min(rect.right - m_nPaddingRight, left + m_nTextWidth + 2 * kInset);
    const int available = right - left;
    int width = available - 2 * kInset;
    const bool cut = m_nTextWidth > width;
    // Returns before m_nVisibleWidth is set, so the mouse handlers keep using the width of the
    // last drawing.
    if (cut && m_nEllipsisWidth > width)
        return;
    // Continuing the example with a 15 px "...": width = 56 - 15 + 12 = 53 px for the cut name.
    if (cut)
        width = width - m_nEllipsisWidth + kInset;  // "..." may reach into the right inset
    // Centres the frame in the element's full height. Example: height 30 and frame 24 move top and
    // bottom in by 3 px each.
    const int centring = (m_nActualHeight - m_pFrameLeft->GetHeight()) / 2;
    top += centring;
    bottom -= centring;
    // Read by overDrawnPart for the tooltip decisions.
    m_nVisibleWidth = available;

    if (m_bDrawFrame) {
        const int leftWidth = m_pFrameLeft->GetWidth(), rightWidth = m_pFrameRight->GetWidth();
        m_pFrameLeft->AlphaBlend(device, {left, top, left + leftWidth, bottom}, 255);
        m_pFrameMiddle->AlphaBlend(device, {left + leftWidth, top, right - rightWidth, bottom}, 255);
        m_pFrameRight->AlphaBlend(device, {right - rightWidth, top, right, bottom}, 255);
    }

    // A copy, because fittingPart returns a reference into the cache.
    const std::wstring shown = cut ? fittingPart(width) : m_text;
    delete m_pTextImage;
    m_pTextImage = new V2ORTextImage(device, m_pStyleSheet->m_pFont, shown.c_str(), -1, width, bottom - top,
                                     m_pStyleSheet->m_eTextFlags, m_pStyleSheet->m_nTextColor);
    m_pTextImage->Draw(device, left + kInset, top);
    if (!cut)
        return;
    // The cut name's real width, so that "..." starts exactly where the drawn text ends.
    const int shownWidth =
        V2ORTextImage::CalcRequiredSize(shown.c_str(), m_pStyleSheet->m_pFont, V2OR::TextFlags{}).width;
    delete m_pEllipsisImage;
    m_pEllipsisImage = new V2ORTextImage(device, m_pStyleSheet->m_pFont, kEllipsis, -1, m_nEllipsisWidth, bottom - top,
                                         m_pStyleSheet->m_eTextFlags, m_pStyleSheet->m_nTextColor);
    m_pEllipsisImage->Draw(device, left + kInset + shownWidth, top);
}

// Closes the tooltip only past the drawn part; the base still reports the move.
bool V2ORComputerName::OnMouseMove(unsigned long flags, int x, int y)
{
    if (!overDrawnPart(x))
        CloseTooltip();
    return V2ORControl::OnMouseMove(flags, x, y);
}

bool V2ORComputerName::OnMouseHover(unsigned long flags, int x, int y)
{
    // Past the drawn part, the base's OpenTooltip is skipped, but the hover is still reported.
    if (overDrawnPart(x))
        return V2ORControl::OnMouseHover(flags, x, y);
    return Report(ControlEventHover);
}
