// V2ORScrollButton, one of the two arrow buttons with which a layout window scrolls
// content wider than itself sideways. It reports to the target it gets from its window
// with its fixed id (3 for the left button, 4 for the right): pressed (0), released
// (1), left (13); the window scrolls while one is held. Without a target it reports
// nothing. GUI thread only.
#pragma once

#include "widgets/v2or_layout_element.h"

class V2ORImage;

class V2ORScrollButton : public V2ORLayoutElement {
public:
    enum Type : int32_t {
        ScrollLeft = 0,
        ScrollRight = 1,
    };

    // A leaf with id 0 and no target of its own; loads its background (277), its arrow
    // (215 left, 212 right) and its highlight (271).
    V2ORScrollButton(V2ORInstanceGlobalData* data, Type type, int width, int height, int paddingLeft, int paddingRight,
                     int paddingTop, int paddingBottom);
    ~V2ORScrollButton() override;

    // Each reports and answers true (the window redraws).
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    bool OnLButtonUp(unsigned long flags, int x, int y) override;
    bool OnMouseLeave() override;
    // The background stretched over the button, the arrow centred at its own size.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    // The highlight over the button while the pointer is on it or it is pressed.
    void DrawSelfForeground(V2ORDevice* device, V2OR::Rect rect) override;

    // 3 or 4.
    unsigned ReportedID() const;

    V2ORImage* m_pBackgroundImage;
    V2ORImage* m_pArrowImage;
    V2ORImage* m_pHighlightImage;
    bool m_bPressed = false;
    Type m_eScrollType;

private:
    bool report(unsigned event);
};
