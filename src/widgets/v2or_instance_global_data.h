// V2ORInstanceGlobalData, the context of one user interface built with the widget
// library (the connecting dialog, the notifications, the toolbar): every element of the
// interface points to it. It holds the interface's image store.
#pragma once

#include "widgets/v2or_image_store.h"

class V2ORInstanceGlobalData {
public:
    V2ORInstanceGlobalData() = default;
    virtual ~V2ORInstanceGlobalData() = default;
    V2ORInstanceGlobalData(const V2ORInstanceGlobalData&) = delete;
    V2ORInstanceGlobalData& operator=(const V2ORInstanceGlobalData&) = delete;

    // The built-in images of this interface, by resource id.
    V2ORImageStore m_imageStore;
};
