// V2ORControl, the base of every interactive widget: a layout element that reports its
// mouse handlers to its command target as control events (v2or_control_event.h), keeps
// a private copy of the style sheet its UI context had when it was built, and owns an
// optional tooltip window. Its mouse handlers never ask for a redraw. GUI thread only.
//
// The tooltip window (V2ORToolTipWindow, a popup) is kept here but not yet used: the
// operations on it (AddTooltip, RemoveTooltip, CloseTooltip, opening it on hover below
// the pointer, deleting it with the control) come with its class. Until then controls
// are built with a null tooltip.
#pragma once

#include "widgets/v2or_layout_element.h"

class V2ORToolTipWindow;
struct V2ORStyleSheet;

class V2ORControl : public V2ORLayoutElement {
public:
    // The element part with the same arguments; copies the font, colour, background flag
    // and text flags of the context's current style sheet.
    V2ORControl(V2ORInstanceGlobalData* data, Types type, int width, int height, int paddingLeft, int paddingRight,
                int paddingTop, int paddingBottom, unsigned id, IG2UIControlCommandTarget* target,
                V2ORToolTipWindow* toolTip, V2ORLayoutElementPrivate* impl);
    ~V2ORControl() override;

    // Each reports its event (mouse move 16, enter 12, leave 13, left down 18, up 19,
    // double click 22, middle down 20, up 21, hover 14) to the target, when there is one.
    bool OnMouseMove(unsigned long flags, int x, int y) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    bool OnLButtonUp(unsigned long flags, int x, int y) override;
    bool OnLButtonDblClick(unsigned long flags, int x, int y) override;
    bool OnMButtonDown(unsigned long flags, int x, int y) override;
    bool OnMButtonUp(unsigned long flags, int x, int y) override;
    bool OnMouseHover(unsigned long flags, int x, int y) override;

    V2ORToolTipWindow* m_pToolTip;
    V2ORStyleSheet* m_pStyleSheet;  // owned copy
    bool m_bToolTipEnabled = true;  // buttons clear it while pushed

protected:
    // Reports (m_nID, event, 0, 0) to the target, if any; false (no redraw) either way.
    bool Report(unsigned event);
};
