/*
 * Implements a 0-100 slider or scroll bar. Each draw lays out the track, the end images and the
 * thumb, and stores the offsets and lengths that the mouse handlers then hit-test against. A press
 * runs the thumb-or-track test for the orientation, then the end-image test. Either can start a
 * drag, which OnMouseMove follows, or a held step in m_nAutoStep, which OnConstantTimer repeats
 * until release. Every stored position is clamped or snapped into 0-100. Changes from the mouse,
 * the timer and Scroll are reported with GetSliderPosition.
 */
#include "widgets/v2or_slider.h"

#include <algorithm>

#include "widgets/gtk/v2or_slider_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_window.h"

namespace {

constexpr int kThumbNominalWidth = 17;
constexpr int kThumbNominalHeight = 50;
constexpr int kMinThumbLength = 20;
constexpr int kDefaultStep = 5;  // an end image's step, and a scroll bar's page

// A zero stretch id gives a single image. Otherwise the thumb is five parts, with the stretch id
// used on both sides of the thumb image.
V2ORImage* LoadThumb(V2ORInstanceGlobalData* data, const V2ORSlider::SliderStyle& style)
{
    if (!style.nThumbStretchImage)
        return new V2ORImage(data, style.nThumbImage, false, 0, 0);
    return new V2ORImage(data, style.nThumbStartImage, style.nThumbStretchImage, style.nThumbImage,
                         style.nThumbStretchImage, style.nThumbEndImage, kThumbNominalWidth, kThumbNominalHeight,
                         false);
}

int Clamp100(int position)
{
    return std::clamp(position, 0, 100);
}

// Whether value lies in [start, start + length).
bool Within(int value, int start, int length)
{
    return start <= value && value < start + length;
}

}  // namespace

V2ORSlider::V2ORSlider(V2ORInstanceGlobalData* data, int width, int height, SliderStyle style, unsigned id,
                       int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                       IG2UIControlCommandTarget* target, int position)
    : V2ORControl(data, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, target, nullptr,
                  new V2ORSliderPrivate()),
      m_pMaxEndImage(new V2ORImage(data, style.nMaxEndImage, false, 0, 0)),
      m_pMinEndImage(new V2ORImage(data, style.nMinEndImage, false, 0, 0)),
      m_pThumbImage(LoadThumb(data, style)),
      m_pTrackImage(new V2ORImage(data, style.nTrackImage, false, 0, 0)),
      m_nPosition(Clamp100(position)),
      m_nThumbLength(m_pThumbImage->GetHeight()),
      m_style(style)
{
    m_bPassive = false;
    SetSliderDefault();
}

V2ORSlider::~V2ORSlider()
{
    delete m_pMaxEndImage;
    delete m_pMinEndImage;
    delete m_pThumbImage;
    delete m_pTrackImage;
}

int V2ORSlider::horizontalTrackLength() const
{
    // Example: width 200, end images 10 and 10, paddings 2 and 2 give 176.
    return m_nActualWidth - m_pMinEndImage->GetWidth() - m_pMaxEndImage->GetWidth() - m_nPaddingLeft -
           m_nPaddingRight;
}

int V2ORSlider::verticalTrackLength() const
{
    return m_nActualHeight - m_pMinEndImage->GetHeight() - m_pMaxEndImage->GetHeight() - m_nPaddingTop -
           m_nPaddingBottom;
}

void V2ORSlider::SetSliderDefault()
{
    // Only vertical scroll bars get a thumb sized from the track.
    if (horizontal() || !m_style.bScrollBar)
        return;
    m_nTrackLengthY = verticalTrackLength();
    SetSliderHeight(100);
}

void V2ORSlider::SetSliderHeight(int percent)
{
    m_nTrackLengthY = verticalTrackLength();
    // Example: track 176 at 30 percent gives 52. At 5 percent it gives 8, which is raised to 20.
    m_nThumbLength = std::max(kMinThumbLength, m_nTrackLengthY * percent / 100);
}

int V2ORSlider::GetSolidStepSize() const
{
    // Example: 5 solid positions give 25. 7 give 100 / 6 = 16, so the last index stands for 96.
    return m_nSolidPositions < 2 ? 1 : 100 / (m_nSolidPositions - 1);
}

int V2ORSlider::GetSolidPosition() const
{
    if (m_nSolidPositions < 2)
        return 0;
    const int step = GetSolidStepSize();
    // Rounds to the nearest index by adding half a step: position 60 with step 25 gives (60 + 12)
    // / 25 = 2.
    return (m_nPosition + step / 2) / step;
}

int V2ORSlider::GetSliderPosition() const
{
    return m_nSolidPositions < 2 ? m_nPosition : GetSolidPosition();
}

void V2ORSlider::MoveToNearestSolidPosition()
{
    // Example: position 60 with step 25 becomes 25 * 2 = 50.
    if (m_nSolidPositions >= 2)
        m_nPosition = GetSolidStepSize() * GetSolidPosition();
}

void V2ORSlider::SetSliderPosition(int position)
{
    m_nAutoStep = 0;
    // With no solid positions the step is 1, so the argument is a position; with solid positions
    // it is an index. Clearing m_nAutoStep also ends NeedsConstantTimer.
    setClamped(position * GetSolidStepSize());
}

void V2ORSlider::Scroll(int delta)
{
    setClamped(m_nPosition + delta);
    report(ControlEventSliderMoved);
    // Redraws only when the slider is attached to a layout window.
    if (m_pLayoutWindow)
        m_pLayoutWindow->Redraw(true);
}

void V2ORSlider::setClamped(int position)
{
    m_nPosition = Clamp100(position);
}

int V2ORSlider::positionAlong(int distance, int span) const
{
    if (span <= 0)
        return m_nPosition;
    // Example: distance 80 on a span of 160 gives 50. A distance before the track start clamps to
    // 0.
    return Clamp100(100 * distance / span);
}

void V2ORSlider::report(unsigned event)
{
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, event, static_cast<unsigned long>(GetSliderPosition()), 0);
}

void V2ORSlider::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    const int left = rect.left + m_nPaddingLeft, top = rect.top + m_nPaddingTop;
    const int minWidth = m_pMinEndImage->GetWidth(), minHeight = m_pMinEndImage->GetHeight();
    if (horizontal()) {
        // Recomputed on every draw and stored for the hit tests.
        const int track = m_nTrackLengthX = horizontalTrackLength();
        const int trackHeight = m_pTrackImage->GetHeight();
        // The track is centred on the min end image's height: an end 20 high and a track 6 high
        // put the track 7 px below the top.
        m_pTrackImage->AlphaBlend(device, left + minWidth, top + (minHeight - trackHeight) / 2, track, trackHeight,
                                  255);
        m_pMinEndImage->AlphaBlend(device, left, top, 255);
        m_pMaxEndImage->AlphaBlend(device, left + minWidth + track, top, 255);
        // Example: track 176, thumb 16 wide and position 50 give (176 - 16) * 50 / 100 = 80.
        m_nThumbOffsetX = (track - m_pThumbImage->GetWidth()) * m_nPosition / 100;
        m_pThumbImage->AlphaBlend(device, left + minWidth + m_nThumbOffsetX, top + m_nThumbGapY, 255);
        return;
    }
    const int track = m_nTrackLengthY = verticalTrackLength();
    m_pTrackImage->AlphaBlend(device, left + m_nThumbGapX, top + minHeight, m_pTrackImage->GetWidth(), track, 255);
    m_pMinEndImage->AlphaBlend(device, left, top, 255);
    m_pMaxEndImage->AlphaBlend(device, left, top + minHeight + track, 255);
    // Example: track 176, thumb 52 long and position 25 give 124 * 25 / 100 = 31.
    m_nThumbOffsetY = (track - m_nThumbLength) * m_nPosition / 100;
    m_pThumbImage->AlphaBlend(device, left + m_nThumbGapX, top + minHeight + m_nThumbOffsetY,
                              m_pThumbImage->GetWidth(), m_nThumbLength, 255);
}

bool V2ORSlider::OnLButtonDown(unsigned long, int x, int y)
{
    if (m_bDisabled)
        return false;
    // Captures the mouse, so moves and the release still arrive here when the pointer leaves the
    // slider. OnLButtonUp releases the capture.
    CaptureMouse(this);
    if (horizontal())
        pressThumbOrTrackHorizontal(x, y);
    else
        pressThumbOrTrackVertical(x, y);
    // Runs for every press, after the thumb or track test.
    pressEndImages(x, y);
    return true;
}

void V2ORSlider::startDrag(int y)
{
    m_bDragging = true;
    // Only y is recorded: horizontal drags recompute from x each move, while vertical drags move
    // relative to this start.
    m_nDragStartY = y;
    m_nDragStartPosition = m_nPosition;
}

void V2ORSlider::pressThumbOrTrackHorizontal(int x, int y)
{
    const int trackStart = m_nPaddingLeft + m_pMinEndImage->GetWidth();
    const int thumbWidth = m_pThumbImage->GetWidth();
    // The coordinates are compared with paddings and stored offsets only, so they are relative to
    // the slider's own corner.
    if (Within(x, trackStart + m_nThumbOffsetX, thumbWidth) && Within(y, m_nPaddingTop + m_nThumbGapY, m_nThumbLength)) {
        startDrag(y);
        return;
    }
    if (!Within(x, trackStart, m_nTrackLengthX))
        return;
    // A press on the track jumps the thumb there, reports the move, then drags from the new place.
    m_nPosition = positionAlong(x - trackStart, m_nTrackLengthX - thumbWidth);
    report(ControlEventSliderMoved);
    startDrag(y);
}

void V2ORSlider::pressThumbOrTrackVertical(int x, int y)
{
    const int trackStart = m_nPaddingTop + m_pMinEndImage->GetHeight();
    if (Within(y, trackStart + m_nThumbOffsetY, m_nThumbLength) &&
        Within(x, m_nPaddingLeft + m_nThumbGapX, m_pThumbImage->GetWidth())) {
        startDrag(y);
        return;
    }
    if (!Within(y, trackStart, m_nTrackLengthY))
        return;
    const int distance = y - trackStart;
    if (m_style.bScrollBar) {
        // A scroll bar pages toward the press: below the thumb's top edge by +5, otherwise by -5.
        // The first page applies at once, and the timer repeats it.
        startRepeat(m_nThumbOffsetY < distance ? kDefaultStep : -kDefaultStep);
        setClamped(m_nPosition + m_nAutoStep);
    } else {
        m_nPosition = positionAlong(distance, m_nTrackLengthY - m_nThumbLength);
    }
    report(ControlEventSliderMoved);
    // Dragging starts even after a page, so moving while held drags from the paged position.
    startDrag(y);
}

void V2ORSlider::pressEndImages(int x, int y)
{
    const int minWidth = m_pMinEndImage->GetWidth(), minHeight = m_pMinEndImage->GetHeight();
    const int maxWidth = m_pMaxEndImage->GetWidth(), maxHeight = m_pMaxEndImage->GetHeight();
    const int step = endStep();
    if (Within(x, m_nPaddingLeft, minWidth) && Within(y, m_nPaddingTop, minHeight)) {
        startRepeat(-step);
        setClamped(m_nPosition - step);
        report(ControlEventSliderMoved);
    }
    const bool onMaxEnd =
        horizontal() ? Within(x, m_nPaddingLeft + minWidth + m_nTrackLengthX, maxWidth) &&
                           Within(y, m_nPaddingTop, maxHeight)
                     : Within(y, m_nPaddingTop + minHeight + m_nTrackLengthY, maxHeight) &&
                           Within(x, m_nPaddingLeft, maxWidth);
    if (onMaxEnd) {
        startRepeat(step);
        setClamped(m_nPosition + step);
        report(ControlEventSliderMoved);
    }
}

// With exactly one solid position the step is GetSolidStepSize, which is 1, not 5.
int V2ORSlider::endStep() const
{
    return m_nSolidPositions > 0 ? GetSolidStepSize() : kDefaultStep;
}

void V2ORSlider::startRepeat(int step)
{
    m_nAutoStep = step;
    // Counting restarts, so the first repeat comes a full step's ticks after the press.
    m_nRepeatTicks = 0;
}

bool V2ORSlider::OnMouseMove(unsigned long, int x, int y)
{
    if (m_bDisabled || !m_bDragging)
        return false;
    // Horizontal drags place the thumb under the pointer and snap. Vertical ones add the pointer's
    // travel to the start: start 40, a 30 px move and span 120 give 40 + 25 = 65.
    if (horizontal()) {
        const int trackStart = m_nPaddingLeft + m_pMinEndImage->GetWidth();
        m_nPosition = positionAlong(x - trackStart, m_nTrackLengthX - m_pThumbImage->GetWidth());
        MoveToNearestSolidPosition();
    } else if (const int span = m_nTrackLengthY - m_nThumbLength; span > 0) {
        // Vertical drags do not snap.
        setClamped(m_nDragStartPosition + 100 * (y - m_nDragStartY) / span);
    }
    // Reported on every move during a drag, even when the position did not change.
    report(ControlEventSliderMoved);
    return true;
}

bool V2ORSlider::OnLButtonUp(unsigned long, int, int)
{
    if (m_bDisabled)
        return false;
    ReleaseMouse(this);
    m_bDragging = false;
    // Release ends both the drag and any held step, then reports 7.
    m_nAutoStep = 0;
    report(ControlEventSliderReleased);
    return true;
}

bool V2ORSlider::OnMouseLeave()
{
    // While disabled, the base's leave handling is skipped.
    if (m_bDisabled)
        return false;
    return V2ORControl::OnMouseLeave();
}

bool V2ORSlider::OnConstantTimer()
{
    if (!m_nAutoStep)
        return false;
    // The sign of % follows the positive tick count, so a step of 5 or -5 fires on every 5th tick
    // and a step of 1 on every tick.
    if (++m_nRepeatTicks % m_nAutoStep != 0)
        return false;
    m_nRepeatTicks = 0;
    setClamped(m_nPosition + m_nAutoStep);
    report(ControlEventSliderMoved);
    return true;
}
