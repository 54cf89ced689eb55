/*
 * Builds a toolbar separator as a leaf layout element that owns one image and, when asked for its
 * background, alpha-blends that image at full opacity over the given rectangle shrunk by the
 * element's four paddings.
 */
#include "toolbar/v2or_toolbar_separator.h"

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_image.h"

namespace {

constexpr unsigned kSeparatorImage = 206;

}  // namespace

V2ORToolbarSeparator::V2ORToolbarSeparator(V2ORInstanceGlobalData* data, int width, int height, int paddingLeft,
                                           int paddingRight, int paddingTop, int paddingBottom, unsigned id)
    : V2ORLayoutElement(data, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, nullptr,
                        new V2ORLayoutElementPrivate()),
      m_pImage(new V2ORImage(data, kSeparatorImage, false, 0, 0))
{
}

V2ORToolbarSeparator::~V2ORToolbarSeparator()
{
    delete m_pImage;
}

void V2ORToolbarSeparator::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    // The size passed is the rectangle's width and height less the paddings: rect (10, 0, 12, 30)
    // with zero paddings blends a 2 x 30 image at (10, 0).
    m_pImage->AlphaBlend(device, rect.left + m_nPaddingLeft, rect.top + m_nPaddingTop,
                         rect.right - rect.left - m_nPaddingLeft - m_nPaddingRight,
                         rect.bottom - rect.top - m_nPaddingTop - m_nPaddingBottom, 255);
}
