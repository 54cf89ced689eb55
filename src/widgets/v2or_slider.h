// V2ORSlider, a slider or scroll bar with a position from 0 to 100, drawn from a style
// of image ids: a track stretched between two end images and a thumb on it. A press on
// the thumb or the track starts a drag under mouse capture; a press on an end image (or
// on a scroll bar's track, which pages by 5) steps the position and repeats the step on
// the window's tick while the button is held. With two or more solid positions the
// slider snaps to them while dragged and reports the index of the nearest one. It
// reports 6 (moved) and 7 (released) with the position as a. Its GTK half is
// V2ORSliderPrivate. GUI thread only.
//
// Hit tests use the offsets and lengths of the last draw: a slider is drawn before it is
// clicked. A track no longer than its thumb keeps the position on presses and drags.
#pragma once

#include <cstdint>

#include "widgets/v2or_control.h"

class V2ORImage;

class V2ORSlider : public V2ORControl {
public:
    // Image ids and orientation, passed by value. A non-zero nThumbStretchImage makes the
    // thumb a five-part image (start, stretch, thumb, stretch, end) of nominal 17 x 50.
    struct SliderStyle {
        uint32_t nMaxEndImage;  // right, or bottom
        uint32_t nMinEndImage;  // left, or top
        uint32_t nThumbImage;
        uint32_t nThumbStretchImage;
        uint32_t nThumbStartImage;
        uint32_t nThumbEndImage;
        uint32_t nTrackImage;
        bool bHorizontal;
        // Vertical only: the thumb's length follows the visible share and a press on the
        // track pages by 5.
        bool bScrollBar;
    };

    // A leaf control without tooltip that loads the style's images; the thumb's length is
    // the thumb image's height (a scroll bar's follows its track, SetSliderDefault). The
    // position is clamped to 0-100.
    V2ORSlider(V2ORInstanceGlobalData* data, int width, int height, SliderStyle style, unsigned id, int paddingLeft,
               int paddingRight, int paddingTop, int paddingBottom, IG2UIControlCommandTarget* target, int position);
    ~V2ORSlider() override;

    // Track, end images and thumb at the position; remembers the offsets and lengths.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // Pressed, dragged, released (each ignored while disabled); true when handled.
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    bool OnMouseMove(unsigned long flags, int x, int y) override;
    bool OnLButtonUp(unsigned long flags, int x, int y) override;
    bool OnMouseLeave() override;
    // Repeats the held step: every |step| ticks it moves by the step and reports 6;
    // true on those ticks.
    bool OnConstantTimer() override;
    // While a held step repeats.
    bool NeedsConstantTimer() override { return m_nAutoStep != 0; }

    // A vertical scroll bar's track length from its actual height, then a full thumb.
    void SetSliderDefault();
    // The vertical track length from the actual height, and a thumb of `percent` of it,
    // at least 20 px.
    void SetSliderHeight(int percent);
    // 1 with fewer than two solid positions, else 100 / (solid positions - 1).
    int GetSolidStepSize() const;
    // The index of the nearest solid position (0 with fewer than two).
    int GetSolidPosition() const;
    // What events carry: the position, or the solid index with two or more.
    int GetSliderPosition() const;
    void MoveToNearestSolidPosition();
    // Stops the repetition and sets the position (with solid positions an index); no
    // event, no redraw.
    void SetSliderPosition(int position);
    // Moves by delta (clamped), reports 6 and redraws the window.
    void Scroll(int delta);

    bool m_bDisabled = false;
    V2ORImage* m_pMaxEndImage;  // owned, like the other three
    V2ORImage* m_pMinEndImage;
    V2ORImage* m_pThumbImage;
    V2ORImage* m_pTrackImage;
    int32_t m_nSolidPositions = 0;  // 0 or 1: continuous
    bool m_bDragging = false;
    int32_t m_nPosition;
    int32_t m_nThumbOffsetX = 0, m_nThumbOffsetY = 0;  // along the track, as last drawn
    int32_t m_nTrackLengthX = 0, m_nTrackLengthY = 0;  // as last drawn or set
    int32_t m_nThumbGapY = 1;  // horizontal: the thumb below the top padding
    int32_t m_nThumbGapX = 0;  // vertical: the thumb right of the left padding
    int32_t m_nAutoStep = 0;   // repeated while held; 0 none
    int32_t m_nThumbLength;    // along a vertical track
    int32_t m_nRepeatTicks = 0;
    SliderStyle m_style;
    int32_t m_nDragStartY = 0, m_nDragStartPosition = 0;  // where the last drag began

private:
    bool horizontal() const { return m_style.bHorizontal; }
    // The track's length from the actual size, as the drawing computes it.
    int horizontalTrackLength() const;
    int verticalTrackLength() const;
    // 100 * distance / span clamped to 0-100; the position unchanged when the span is
    // not positive (a track no longer than its thumb).
    int positionAlong(int distance, int span) const;
    void setClamped(int position);
    void report(unsigned event);
    // The step of an end image: the solid step with solid positions, else 5.
    int endStep() const;
    // Starts repeating `step` from the next tick on.
    void startRepeat(int step);
    // The parts of a press, in their order.
    void pressThumbOrTrackHorizontal(int x, int y);
    void pressThumbOrTrackVertical(int x, int y);
    void pressEndImages(int x, int y);
    void startDrag(int y);
};

// The three styles every slider of the library is built with.
constexpr V2ORSlider::SliderStyle g_horizontalSliderStyle = {207, 210, 209, 0, 0, 0, 211, true, false};
constexpr V2ORSlider::SliderStyle g_verticalSliderStyle = {207, 210, 290, 0, 0, 0, 289, false, false};
// A vertical scroll bar with a five-part thumb: the list box's.
constexpr V2ORSlider::SliderStyle g_scrollBarStyle = {294, 293, 10300, 10301, 298, 299, 291, false, true};
