// V2ORVolume, a level control: a bar image cut at the level (0-100) over a background
// image, set by pressing on the bar and dragging (the pointer is captured meanwhile),
// and reported with event 6 (a = the level). Disabled, it shows only its disabled image
// and ignores the mouse. GUI thread only.
#pragma once

#include "widgets/v2or_control.h"

class V2ORImage;

class V2ORVolume : public V2ORControl {
public:
    // An active leaf without target or tooltip at level 50; the three are single images.
    V2ORVolume(V2ORInstanceGlobalData* context, unsigned levelImageId, unsigned backgroundImageId,
               unsigned disabledImageId, int width, int height, int paddingLeft, int paddingRight, int paddingTop,
               int paddingBottom, int id);
    ~V2ORVolume() override;

    void ResizeToContent() override {}
    // Inside the paddings: the disabled image, or the background and over it the level's
    // share of the bar image from its left edge.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // A press on the bar's rows (its top and bottom included) captures the pointer and
    // sets the level from x; while pressed, moves set it too; the release frees the
    // pointer. A bar image of width 0 ignores the pointer.
    bool OnMouseMove(unsigned long flags, int x, int y) override;
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    bool OnLButtonUp(unsigned long flags, int x, int y) override;

    V2ORImage* m_pLevelImage;       // owned
    V2ORImage* m_pBackgroundImage;  // owned
    V2ORImage* m_pDisabledImage;    // owned
    int m_nLevel = 50;
    bool m_bDisabled = false;
    bool m_bPressed = false;

private:
    // The level at element x, reported; true (redraw).
    bool setLevelAt(int x);
};
