/*
 * A control that draws only an optional background image under its children. Builders assign
 * m_pBackgroundImage directly, and the container deletes it in its destructor.
 */
#include "widgets/v2or_simple_container.h"

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_image.h"

V2ORSimpleContainer::V2ORSimpleContainer(V2ORInstanceGlobalData* data, Types type, int width, int height,
                                         int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                                         unsigned id, IG2UIControlCommandTarget* target)
    : V2ORControl(data, type, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, target, nullptr,
                  new V2ORLayoutElementPrivate())
{
}

V2ORSimpleContainer::~V2ORSimpleContainer()
{
    delete m_pBackgroundImage;
}

void V2ORSimpleContainer::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    // Without an image nothing is drawn. The image covers the actual width and height, starting at
    // the padded corner.
    if (m_pBackgroundImage)
        m_pBackgroundImage->AlphaBlend(device, rect.left + m_nPaddingLeft, rect.top + m_nPaddingTop, m_nActualWidth,
                                       m_nActualHeight, 255);
}
