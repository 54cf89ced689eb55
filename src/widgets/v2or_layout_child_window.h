// V2ORLayoutChildWindow, a layout window embedded in its interface's parent widget (the
// GtkFixed in the plug-in area) and placed relative to it: the connecting dialog's status
// window, the message and history windows. Created open; Close hides it and Open shows
// it again. It joins its context's child-window list for its whole life.
//
// Placement types (words of PlacementProperties): 0 offsets w7, w8 from the parent's
// top-left corner with right and bottom margins w5, w6; 1 margins w3-w6 and offsets w7,
// w9 from the left or (w8 set) right and the top or (w10 set) bottom; 3 the parent's
// width less w3, w5 and w7, w2 high, at (w3, w4 + w8); 4 w1 x w2 centred, moved down by
// w8. Type 2 is never shown. Types 0 and 1 need at least m_nMinPlaceWidth x
// m_nMinPlaceHeight of space, and are at most w1 x w2.
#pragma once

#include "widgets/v2or_layout_window.h"

class V2ORLayoutChildWindowPrivate;

class V2ORLayoutChildWindow : public V2ORLayoutWindow {
public:
    // A window of style 13 (styleFlag) or 9, its own element target; the child owns the
    // half.
    V2ORLayoutChildWindow(V2ORInstanceGlobalData* data, PlacementProperties placement, Types type, int paddingLeft,
                          int paddingRight, int paddingTop, int paddingBottom, int id, bool styleFlag,
                          V2ORLayoutChildWindowPrivate* impl, int closeImageID);
    ~V2ORLayoutChildWindow() override;

    // Hidden when it cannot be placed or is closed; otherwise placed, drawn (all of it when
    // `full`) and moved.
    void Redraw(bool full) override;
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;
    bool UpdatePlacementValues() override;
    // Shown and drawn; the element target hears 5.
    void Open(bool flag) override;
    // Hidden; the element target hears 4.
    void Close() override;
    bool IsVisible() override { return m_bOpen; }
    bool IsOpen() override { return m_bOpen; }
    // The parent widget is drawn again.
    virtual void InvalidateParent();

    bool m_bIsChildWindow = true;  // the same first field of a popup is false
    bool m_bOpen = true;

private:
    V2ORLayoutChildWindowPrivate* childImpl() const;
};
