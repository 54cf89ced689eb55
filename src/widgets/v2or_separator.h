// V2ORSeparator, a thin line (image 211) between the entries of a list: a leaf without
// id or target, drawn inside its paddings over its requested width at the image's own
// height. GUI thread only.
#pragma once

#include "widgets/v2or_layout_element.h"

class V2ORImage;

class V2ORSeparator : public V2ORLayoutElement {
public:
    V2ORSeparator(V2ORInstanceGlobalData* data, int width, int height, int paddingLeft, int paddingRight,
                  int paddingTop, int paddingBottom);
    ~V2ORSeparator() override;

    // Loads the image on the first draw.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

    V2ORImage* m_pImage = nullptr;  // owned
    unsigned m_nImageId = 211;
};
