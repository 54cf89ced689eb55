/*
 * A leaf line drawn from image m_nImageId. The image is loaded on the first draw and kept, so a
 * new m_nImageId takes effect only when it is set before that draw.
 */
#include "widgets/v2or_separator.h"

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_image.h"

V2ORSeparator::V2ORSeparator(V2ORInstanceGlobalData* data, int width, int height, int paddingLeft, int paddingRight,
                             int paddingTop, int paddingBottom)
    : V2ORLayoutElement(data, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, 0, nullptr,
                        new V2ORLayoutElementPrivate())
{
}

V2ORSeparator::~V2ORSeparator()
{
    delete m_pImage;
}

void V2ORSeparator::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (!m_pImage)
        m_pImage = new V2ORImage(m_pGlobalData, m_nImageId, false, 0, 0);
    // The width comes from m_nWidth less both paddings: 100 wide with paddings 5 and 5 draws 90
    // px. The height is the image's own.
    m_pImage->AlphaBlend(device, rect.left + m_nPaddingLeft, rect.top + m_nPaddingTop,
                         m_nWidth - m_nPaddingLeft - m_nPaddingRight, m_pImage->GetHeight(), 255);
}
