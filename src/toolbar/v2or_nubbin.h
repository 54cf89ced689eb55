// V2ORNubbin, the thin strip at the top centre of the screen that marks where the hidden
// full-screen toolbar can be called back: a popup window 200 pixels wide that reports the
// pointer entering (12), leaving (13) and pressing on it (18), and a dwell (15) once the
// pointer has rested on it for four steps of four 25 ms ticks (0.3 to 0.4 s; a test may
// lengthen the wait through the context's timeouts). Any move starts the wait again. GUI
// thread only.
#pragma once

#include "widgets/v2or_layout_popup_window.h"

class V2ORNubbin : public V2ORLayoutPopupWindow {
public:
    // A popup leaf (no paddings, no close button) with the given id and target, over the
    // stretched image 262, placed at once. Its own placement decides size and position:
    // the placement's type, width and offsets are not used, only its height. `impl`
    // (tests) stands in for the GTK half.
    V2ORNubbin(V2ORInstanceGlobalData* data, PlacementProperties placement, int id, IG2UIControlCommandTarget* target,
               V2ORLayoutPopupWindowPrivate* impl = nullptr);
    ~V2ORNubbin() override;

    // Counts the dwell down while the pointer rests, then the popup window's own tick.
    bool OnConstantTimer() override;
    // While the dwell counts, and the popup window's own work.
    bool NeedsConstantTimer() override;
    bool OnMouseMove(unsigned long flags, int x, int y) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    // 200 wide, as high as the placement, centred at the top of the screen.
    bool UpdatePlacementValues() override;

    static constexpr int kWidth = 200;

    int m_nDwellSteps = -1;  // -1: not counting
    int m_nTick = 0;         // ticks taken while counting; keeps its phase between waits
    int m_nTickDivisor = 4;  // a step every fourth tick
    int m_nLastMouseX = 0, m_nLastMouseY = 0;

private:
    // Steps before the one that reports the dwell: 3 unless the context's timeouts say
    // otherwise.
    int dwellSteps() const;
};
