/*
 * Steps a leaf element through a list of frame images on a constant timer and draws the current
 * frame. The constructor makes one owned V2ORImage per id and points the current-frame iterator at
 * the first one; the destructor frees them. NeedsConstantTimer asks for ticks only while there are
 * at least two frames and the element can be seen. OnConstantTimer counts ticks, moves the
 * iterator on and asks for a redraw. DrawSelfBackground blends whatever frame the iterator points
 * at.
 */
#include "widgets/v2or_animation.h"

#include <algorithm>
#include <limits>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_window.h"

V2ORAnimation::V2ORAnimation(V2ORInstanceGlobalData* context, int width, int height,
                             std::list<unsigned int>& imageIds, int ticksPerFrame, int paddingLeft, int paddingRight,
                             int paddingTop, int paddingBottom, unsigned id)
    : V2ORLayoutElement(context, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, nullptr,
                        new V2ORLayoutElementPrivate()),
      m_nTicksPerFrame(std::max(ticksPerFrame, 1))
{
    for (unsigned imageId : imageIds)
        m_frames.push_back(new V2ORImage(context, imageId, false, 0, 0));
    // Set after all frames are pushed; with no ids it equals end(), which is why ticking and
    // drawing check for an empty list first.
    m_itCurrentFrame = m_frames.begin();
}

V2ORAnimation::~V2ORAnimation()
{
    for (V2ORImage* frame : m_frames)
        delete frame;
}

bool V2ORAnimation::CanBeSeen()
{
    return m_pLayoutWindow && m_pLayoutWindow->IsOpen() && !IsDrawingDisabledForSelfOrParent();
}

bool V2ORAnimation::NeedsConstantTimer()
{
    return m_frames.size() > 1 && CanBeSeen();
}

bool V2ORAnimation::OnConstantTimer()
{
    if (!CanBeSeen() || m_frames.empty())
        return false;
    const int tick = m_nTicks;
    // The count wraps to 0 instead of overflowing. With 4 ticks per frame, ticks 0, 4 and 8 each
    // advance the frame, so the first tick already leaves the first frame.
    m_nTicks = tick == std::numeric_limits<int>::max() ? 0 : tick + 1;
    if (tick % m_nTicksPerFrame != 0)
        return false;
    if (++m_itCurrentFrame == m_frames.end())
        m_itCurrentFrame = m_frames.begin();
    return true;
}

void V2ORAnimation::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (m_frames.empty())
        return;
    (*m_itCurrentFrame)->AlphaBlend(device, rect.left + m_nPaddingLeft, rect.top + m_nPaddingTop, m_nWidth, m_nHeight,
                                    255);
}
