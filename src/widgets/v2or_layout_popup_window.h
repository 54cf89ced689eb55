// V2ORLayoutPopupWindow, a top-level, undecorated layout window kept above the browser and
// placed in screen coordinates relative to its parent widget, the monitor or the parent's
// frame: tooltips, the toolbar, its ribbon, sub-panels, menus and the nubbin. It fades or
// slides in and out on the window's 25 ms tick, times out (event 33) when the pointer
// stays away while it shows, and reports when its parent window moves (25). Created
// closed and invisible; it joins its context's popup list for its whole life.
//
// Hidden, it has no timer and asks the X server nothing. Shown, it ticks while it
// animates or its time-out counts, and it asks where its parent is only after the
// parent, or a window that holds it, was configured (the X server's events say when).
//
// Placement types (words of PlacementProperties): 0 w1 x w2 at offsets w7, w8 from the
// parent's corner; 1 as a child window's type 1 on the parent (margins w3-w6, offsets
// w7, w9, anchors w8, w10); 2 the same on the screen of the monitor that holds the
// parent; 3 the parent's width less w3, w5 and w7, w2 high, at (w3, w4 + w8); 4 w1 x w2
// centred on the parent's frame, moved down by w8.
//
// Alpha is not applied (a fade shows at its start and hides at its end): the X server of
// a browser may have no compositor.
#pragma once

#include <cstdint>

#include "widgets/v2or_layout_window.h"

class V2ORLayoutPopupWindowPrivate;

class V2ORLayoutPopupWindow : public V2ORLayoutWindow {
public:
    enum Animation : int32_t {
        Fade = 0,
        Slide = 1,
    };

    // A window of style 6 (styleFlag) or 2; `target` is both its element target and its
    // external target. The popup owns the half.
    V2ORLayoutPopupWindow(V2ORInstanceGlobalData* data, PlacementProperties placement, Types type, int paddingLeft,
                          int paddingRight, int paddingTop, int paddingBottom, int closeImageID, int id,
                          IG2UIControlCommandTarget* target, bool createFlag, bool styleFlag,
                          V2ORLayoutPopupWindowPrivate* impl);
    ~V2ORLayoutPopupWindow() override;

    void ReleaseMouse(V2ORLayoutElement* element) override;
    // The window's step, then the time-out, the parent's move and the animation.
    bool OnConstantTimer() override;
    // An animation; while it shows, the time-out counting or a look at the parent due.
    bool NeedsConstantTimer() override;
    void OnParentConfigured() override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    // The element target hears 14.
    bool OnMouseHover(unsigned long flags, int x, int y) override;
    // Nothing while invisible; else placed, drawn and put on the screen with the slide.
    void Redraw(bool full) override;
    bool UpdatePlacementValues() override;
    // Visible and open, animating in; the element target hears 5. Opened again, its
    // time-out starts afresh, unless the pointer rests on it.
    void Open(bool flag) override;
    // Not open (still visible until the animation out ends); the element target hears
    // 4. Nothing when closed already or while m_bCloseBlocked.
    void Close() override;
    bool IsVisible() override { return m_bVisible; }
    bool IsOpen() override { return m_bOpen; }
    // Opens at a point of the parent widget: a right-anchored type 2 placement then has
    // its left edge there, moved left as far as needed to stay on the screen.
    virtual void Open(int x, int y);

    void StartFadeAnimation(unsigned char alpha, int ticks);
    void StartSlideUpAnimation(double target, int ticks);

    bool m_bIsChildWindow = false;
    V2OR::Rect m_parentFrame;  // screen coordinates, as last seen
    bool m_bVisible = false;
    bool m_bOpen = false;
    bool m_bCloseBlocked = false;  // the toolbar's pin
    Animation m_eAnimation = Fade;
    uint8_t m_byAlpha = 0;
    uint8_t m_byTargetAlpha = 255;
    double m_dSlidePos = 1.0;  // part of the height cut off at the bottom: 0 shown, 1 hidden
    uint8_t m_byFadeTarget = 0;
    int32_t m_nAnimTicks = 0;
    double m_dSlideTarget = 0.0;
    int32_t m_nTimeoutTicks = 80;  // -1: stopped
    int32_t m_nTimeoutMs = 2000;   // the context's popup time-out (2000 unless a test lengthens it)
    bool m_bTimedOut = false;

private:
    V2ORLayoutPopupWindowPrivate* popupImpl() const;
    // The parent's allocation in screen coordinates; false without a parent.
    bool parentOnScreen(V2OR::Rect& area);
    // One animation step; false once the window is gone.
    bool animate();
    // The one place the time-out's countdown starts (or starts again).
    void restartTimeout() { m_nTimeoutTicks = m_nTimeoutMs / 25; }
    // Reads where the parent is now; true when that differs from the frame read before.
    bool readParentFrame();
    // The end of a hiding animation.
    void vanish();

    // A redraw found no room in the parent and hid the window; the next one that places
    // it shows it again.
    bool m_bHiddenUnplaced = false;
    // The parent may have moved since its frame was last read: the next tick looks.
    bool m_bParentFrameStale = false;
};
