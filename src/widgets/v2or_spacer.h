// V2ORSpacer, a leaf of a fixed size that draws nothing: builders make it flexible
// (weight 1.0) to push its siblings apart.
#pragma once

#include "widgets/v2or_layout_element.h"

class V2ORSpacer : public V2ORLayoutElement {
public:
    // Type 0, no paddings, id 0, no target, a plain GTK half.
    V2ORSpacer(V2ORInstanceGlobalData* data, int width, int height);

    // Keeps its size.
    void ResizeToContent() override {}
    void DrawSelfBackground(V2ORDevice*, V2OR::Rect) override {}
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
};
