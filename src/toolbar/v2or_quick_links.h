// V2ORQuickLinks, the toolbar's quick-links area: a row of small icons, each a shortcut to
// one toolbar feature, with a menu button at its right end that opens the menu in which
// the user chooses the icons shown. Elements added to the control go into its icon row
// (laid out right to left), which is never narrower than 86 pixels; the toolbar around
// it is laid out again after each icon. An emptied row explains itself with a tooltip.
// The icons and the menu button report to the control's own message target, which they
// take over when the control joins its window. GUI thread only.
#pragma once

#include "widgets/v2or_control.h"

class CKMContext;
class V2ORButton;
class V2ORImage;

class V2ORQuickLinks : public V2ORControl {
public:
    // A right-to-left control of that size, id and paddings, without target or tooltip,
    // holding the menu button (menuButtonId, 20 x 20) at its right and the icon row
    // (paddings 7) beside it. `context` gives the tooltips' texts.
    V2ORQuickLinks(V2ORInstanceGlobalData* data, CKMContext* context, int width, int height, unsigned id,
                   unsigned menuButtonId, int paddingLeft, int paddingRight, int paddingTop, int paddingBottom);
    // Deletes the background; the children go with the element.
    ~V2ORQuickLinks() override;

    // Adds to the icon row, which drops its tooltip and grows to its content (at least
    // 86), the control with it; then the control's parent lays its children out again.
    void AddElement(V2ORLayoutElement* element) override;
    // Lays the children out again and gives the menu button and the row the control's
    // message target, so that icons added later report to it.
    void ParentContainerChanged() override;
    // The background (images 258-260) behind the icon row, centred vertically.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // Deletes every icon and spacer of the row, which then explains itself with a tooltip.
    void DeleteElements() override;
    // Sizes the control to its content.
    void Update();

    static constexpr int kMinimumRowWidth = 86;

    V2ORControl* m_pIconRow;     // a child
    V2ORButton* m_pMenuButton;   // a child
    CKMContext* m_pContext;      // not owned
    V2ORImage* m_pBackground;    // owned
};
