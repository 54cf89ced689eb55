// V2ORSliderPrivate, the slider's GTK half: an element half that draws nothing of its
// own (the slider's images draw themselves).
#pragma once

#include "widgets/gtk/v2or_layout_element_private.h"

class V2ORDevice;

class V2ORSliderPrivate : public V2ORLayoutElementPrivate {
public:
    // The slider's images carry their own alpha: nothing to prepare.
    void setTransparent(V2ORDevice*) {}
};
