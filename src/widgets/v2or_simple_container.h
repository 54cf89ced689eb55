// V2ORSimpleContainer, a control of any layout type that only holds its children, over
// an optional background image that builders set directly.
#pragma once

#include "widgets/v2or_control.h"

class V2ORImage;

class V2ORSimpleContainer : public V2ORControl {
public:
    // A control with a plain GTK half and no tooltip.
    V2ORSimpleContainer(V2ORInstanceGlobalData* data, Types type, int width, int height, int paddingLeft,
                        int paddingRight, int paddingTop, int paddingBottom, unsigned id,
                        IG2UIControlCommandTarget* target = nullptr);
    ~V2ORSimpleContainer() override;

    // The background at alpha 255 over the element's actual size, its top-left corner at
    // the rectangle's corner moved by the paddings.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

    V2ORImage* m_pBackgroundImage = nullptr;  // owned
};
