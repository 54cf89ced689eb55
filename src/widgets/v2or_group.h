// V2ORGroup, a titled group of the toolbar's ribbon: a container of any layout type drawn
// over a three-part frame (273, 274, 275) at alpha 200, with its bold title in light
// grey 65 px below the top of its content, and a light veil (216) over it while the
// pointer is over it. GUI thread only.
#pragma once

#include <string>

#include "widgets/v2or_layout_element.h"

class V2ORImage;
class V2ORTextImage;

class V2ORGroup : public V2ORLayoutElement {
public:
    // No target.
    V2ORGroup(V2ORInstanceGlobalData* context, Types type, const wchar_t* title, int width, int height,
              int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, unsigned id);
    ~V2ORGroup() override;

    // Sizes itself to its children, then at least as wide as its title and 20 px.
    void ResizeToContent() override;
    // The frame over the whole element, then the title centred in the paddings' width.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    // The veil while the pointer is over the group.
    void DrawSelfForeground(V2ORDevice* device, V2OR::Rect rect) override;

    // The requested width; the title is rendered anew.
    void SetWidth(int width);

    V2ORImage* m_pFrameLeft;    // owned
    V2ORImage* m_pFrameMiddle;  // owned
    V2ORImage* m_pFrameRight;   // owned
    V2ORImage* m_pHoverImage;   // owned
    std::wstring m_title;
    V2ORTextImage* m_pTitleImage = nullptr;  // owned; made when drawn

private:
    void dropTitle();
};
