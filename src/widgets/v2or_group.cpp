/*
 * Draws a titled group. The constructor loads the three frame parts and the hover veil as single
 * images from the context, and keeps a copy of the title. The title is rendered lazily into a text
 * image on the first background draw, at the size of the box inside the horizontal paddings and
 * below the title offset. SetWidth, or any change in that box's size, drops the title image so
 * that the next draw renders it again. ResizeToContent widens the group to fit the title.
 */
#include "widgets/v2or_group.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_text_image.h"

namespace {

// Opacity of the three frame parts, out of 255; the hover veil is drawn at 255 instead.
constexpr unsigned char kFrameAlpha = 200;
constexpr V2ORColor kTitleColour = 0xFFEEEEEE;
const V2OR::TextFlags kTitleFlags = V2OR::TextHCenter | V2OR::TextTop;  // 12
constexpr int kTitleOffset = 65;  // from the top of the content to the title
constexpr int kTitleMargin = 20;  // beside the title, in the group's least width

}  // namespace

// A null title becomes the empty string, so m_title.c_str() is valid for both measuring and
// rendering. Each image is a Single at its natural size, because both percentages are 0.
V2ORGroup::V2ORGroup(V2ORInstanceGlobalData* context, Types type, const wchar_t* title, int width, int height,
                     int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, unsigned id)
    : V2ORLayoutElement(context, type, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, nullptr,
                        new V2ORLayoutElementPrivate()),
      m_pFrameLeft(new V2ORImage(context, 273, false, 0, 0)),
      m_pFrameMiddle(new V2ORImage(context, 274, false, 0, 0)),
      m_pFrameRight(new V2ORImage(context, 275, false, 0, 0)),
      m_pHoverImage(new V2ORImage(context, 216, false, 0, 0)),
      m_title(title ? title : L"")
{
}

// This also deletes the lazily made title image; when it was never drawn the pointer is still null
// and the delete does nothing.
V2ORGroup::~V2ORGroup()
{
    delete m_pTitleImage;
    delete m_pFrameLeft;
    delete m_pFrameMiddle;
    delete m_pFrameRight;
    delete m_pHoverImage;
}

void V2ORGroup::dropTitle()
{
    delete m_pTitleImage;
    m_pTitleImage = nullptr;
}

// Only the stored width changes here; dropping the title makes the next DrawSelfBackground render
// it for whatever box the layout then gives.
void V2ORGroup::SetWidth(int width)
{
    m_nWidth = width;
    dropTitle();
}

void V2ORGroup::ResizeToContent()
{
    V2ORLayoutElement::ResizeToContent();
    // The title is measured with the same font and flags that drawing uses, so the width matches
    // what DrawSelfBackground renders. Example: a 130 px title in a group laid out 100 px wide
    // gives max(100, 130 + 20) = 150.
    const int titleWidth = V2ORTextImage::CalcRequiredSize(m_title.c_str(), &gG2BoldFont, kTitleFlags).width;
    m_nWidth = std::max(m_nWidth, titleWidth + kTitleMargin);
}

void V2ORGroup::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    // The size comes from the layout's actual size, not from m_nWidth, so the frame fills the
    // laid-out area; only the origin comes from rect.
    const int x = rect.left, y = rect.top, width = m_nActualWidth, height = m_nActualHeight;
    const int leftWidth = m_pFrameLeft->GetWidth(), rightWidth = m_pFrameRight->GetWidth();
    m_pFrameLeft->AlphaBlend(device, x, y, leftWidth, height, kFrameAlpha);
    // The middle part stretches over what the caps leave. For a 200 px group with 10 px caps, it
    // spans 180 px starting at x + 10.
    m_pFrameMiddle->AlphaBlend(device, x + leftWidth, y, width - leftWidth - rightWidth, height, kFrameAlpha);
    m_pFrameRight->AlphaBlend(device, x + width - rightWidth, y, rightWidth, height, kFrameAlpha);

    // Example: a 200 x 120 group with left and right paddings of 10 and a top padding of 5 gives a
    // 180 x 50 box whose top is at y + 70.
    const int boxWidth = width - m_nPaddingLeft - m_nPaddingRight;
    const int boxHeight = height - m_nPaddingTop - kTitleOffset;
    // The layout may have given the group another size since the title was rendered.
    if (m_pTitleImage && (m_pTitleImage->ImgWidth() != boxWidth || m_pTitleImage->ImgHeight() != boxHeight))
        dropTitle();
    // The title is rendered once per box size and reused on later draws while that size holds.
    if (!m_pTitleImage)
        m_pTitleImage = new V2ORTextImage(device, &gG2BoldFont, m_title.c_str(), -1, boxWidth, boxHeight, kTitleFlags,
                                          kTitleColour);
    m_pTitleImage->Draw(device, x + m_nPaddingLeft, y + m_nPaddingTop + kTitleOffset);
}

void V2ORGroup::DrawSelfForeground(V2ORDevice* device, V2OR::Rect rect)
{
    // The veil covers the whole laid-out area, not only the padded box, at overall alpha 255.
    if (m_bMouseOver)
        m_pHoverImage->AlphaBlend(device, rect.left, rect.top, m_nActualWidth, m_nActualHeight, 255);
}
