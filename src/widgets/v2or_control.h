// V2ORControl, the base of every interactive widget: a layout element that reports its
// mouse handlers to its command target as control events (v2or_control_event.h), keeps
// a private copy of the style sheet its UI context had when it was built, and owns an
// optional tooltip window (V2ORToolTipWindow, a popup), which it opens below the pointer
// when the pointer rests on it and closes when the pointer leaves. Its mouse handlers
// never ask for a redraw. GUI thread only.
//
// The tooltip is a window of the UI context, which deletes the windows it outlives: a
// tooltip that its context deleted first is only forgotten by the control.
#pragma once

#include <memory>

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
    // Deletes the tooltip window and the style copy.
    ~V2ORControl() override;

    // Deletes the current tooltip window, if any, and takes the new one (null: none).
    void AddTooltip(V2ORToolTipWindow* toolTip);
    // Deletes the tooltip window, if any.
    void RemoveTooltip();
    // Closes the tooltip window when it is open.
    void CloseTooltip();

    // Each reports its event (mouse move 16, enter 12, leave 13, left down 18, up 19,
    // double click 22, middle down 20, up 21, hover 14) to the target, when there is one.
    // Leaving closes the tooltip first; hovering opens it first (OpenTooltip) unless
    // m_bToolTipEnabled is off.
    bool OnMouseMove(unsigned long flags, int x, int y) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    bool OnLButtonUp(unsigned long flags, int x, int y) override;
    bool OnLButtonDblClick(unsigned long flags, int x, int y) override;
    bool OnMButtonDown(unsigned long flags, int x, int y) override;
    bool OnMButtonUp(unsigned long flags, int x, int y) override;
    bool OnMouseHover(unsigned long flags, int x, int y) override;

    // Expires when the control is deleted: what a control checks after reporting, since
    // its target may delete it in answer.
    std::weak_ptr<const void> aliveToken() const { return m_alive; }

    V2ORToolTipWindow* m_pToolTip;  // owned; set it through the constructor or AddTooltip
    V2ORStyleSheet* m_pStyleSheet;  // owned copy
    bool m_bToolTipEnabled = true;  // buttons clear it while pushed

protected:
    // Reports (m_nID, event, 0, 0) to the target, if any; false (no redraw) either way.
    bool Report(unsigned event);
    // Opens the tooltip (when there is one and it is enabled) for the pointer at the
    // element's (x, y): below the pointer by the cursor's height less its hot spot, in
    // the coordinates of the widget under which the context's windows lie.
    void OpenTooltip(int x, int y);
    // The tooltip window, or null (also once its context deleted it).
    V2ORToolTipWindow* ToolTip();

private:
    // The tooltip whose alive token is held (m_pToolTip may have been set directly).
    V2ORToolTipWindow* m_pWatchedToolTip = nullptr;
    std::weak_ptr<const void> m_toolTipAlive;
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};
