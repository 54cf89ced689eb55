// V2ORAnimation, a leaf that cycles through a list of images on its window's 25 ms tick:
// the connecting dialog's busy indicator. It moves on while its window is open and it and
// its parents draw; a closed window or a hidden parent pauses it, and its tick count goes
// on from where it stopped. It reports no events and never stops by itself. GUI thread
// only.
#pragma once

#include <list>

#include "widgets/v2or_layout_element.h"

class V2ORImage;

class V2ORAnimation : public V2ORLayoutElement {
public:
    // One single image per id, in order; the first is shown first. A frame interval below
    // 1 counts as 1; an empty list draws nothing.
    V2ORAnimation(V2ORInstanceGlobalData* context, int width, int height, std::list<unsigned int>& imageIds,
                  int ticksPerFrame, int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                  unsigned id);
    ~V2ORAnimation() override;

    // The current frame inside the paddings, stretched to the requested size.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // While it can be seen: every m_nTicksPerFrame ticks (the first one included) the next
    // frame, and true (redraw).
    bool OnConstantTimer() override;
    // While it can be seen and has frames to move through.
    bool NeedsConstantTimer() override;

    int m_nTicksPerFrame;
    std::list<V2ORImage*>::iterator m_itCurrentFrame;
    std::list<V2ORImage*> m_frames;  // owned
    int m_nTicks = 0;                // ticks seen while it could be seen

private:
    // Its window open, it and its parents drawn.
    bool CanBeSeen();
};
