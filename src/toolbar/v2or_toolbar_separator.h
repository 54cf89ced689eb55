// V2ORToolbarSeparator, the vertical divider between groups of toolbar buttons: a leaf
// that draws image 206 stretched over its inside (the element less its paddings) and
// keeps the size it was made with. GUI thread only.
#pragma once

#include "widgets/v2or_layout_element.h"

class V2ORImage;

class V2ORToolbarSeparator : public V2ORLayoutElement {
public:
    // A leaf of that size, paddings and id, without command target.
    V2ORToolbarSeparator(V2ORInstanceGlobalData* data, int width, int height, int paddingLeft, int paddingRight,
                         int paddingTop, int paddingBottom, unsigned id);
    // Deletes the image.
    ~V2ORToolbarSeparator() override;

    // The separator keeps its size.
    void ResizeToContent() override {}
    // The image blended over the rectangle less the paddings.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

    V2ORImage* m_pImage;  // owned
};
