// V2ORRibbon, the wide drop-down that the toolbar's Options button opens: a popup of
// titled groups of buttons, laid out left to right over a three-part background (276,
// 277, 278), 90 pixels high. It opens right-aligned under the toolbar, moved right as far
// as needed to stay on the screen, and follows its parent window when that moves.
// GUI thread only.
#pragma once

#include "widgets/v2or_layout_popup_window.h"

class V2ORImage;

class V2ORRibbon : public V2ORLayoutPopupWindow {
public:
    static constexpr unsigned kElementId = 16;
    static constexpr int kHeight = 90;
    // The width the toolbar gives it before it shows a Monitors or Terminal Server button.
    static constexpr int kWidth = 526;

    // A popup with that placement (the toolbar gives a right-anchored type 2: the screen's
    // margins, the toolbar's height as top margin), paddings 3, no target. `impl` (tests)
    // stands in for the GTK half.
    V2ORRibbon(V2ORInstanceGlobalData* data, PlacementProperties placement,
               V2ORLayoutPopupWindowPrivate* impl = nullptr);
    ~V2ORRibbon() override;

    // Sized to its groups, always 90 high.
    void ResizeToContent() override;
    // The three parts: the caps at their own width, the middle stretched between them.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // The popup's tick; when the parent moved, placed under it again (redraw).
    bool OnConstantTimer() override;
    // Placed under the parent's right end (the argument is not used), then opened.
    void Open(bool flag) override;
    using V2ORLayoutPopupWindow::Open;

    V2ORImage* m_pLeft;    // owned
    V2ORImage* m_pMiddle;  // owned
    V2ORImage* m_pRight;   // owned

private:
    // The offsets that put the right edge under the parent's, within the screen.
    void placeUnderParent();
};
