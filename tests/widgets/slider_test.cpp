// The slider in a window driven through a recording half, with the built-in style images:
// paging and end steps repeated on the tick while held, solid positions, drags under
// capture, tracks no longer than their thumb, the drag origin of a track press, and the
// geometry of its drawing in solid colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "drawing_surface.h"
#include "test_images.h"
#include "test_windows.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_slider.h"

namespace {

using widgets_test::Journal;
using widgets_test::RecordingTarget;
using widgets_test::TestWindow;
using Lines = std::vector<std::string>;

constexpr unsigned kID = 31;

class SliderTest : public testing::Test {
protected:
    ~SliderTest() override { delete m_data; }

    // A slider that fills a window of its size at the window's origin, drawn once (so its
    // hit tests know where thumb and track lie).
    V2ORSlider* makeSlider(V2ORSlider::SliderStyle style, int width, int height, int position, int solid = 0)
    {
        m_window = new TestWindow(m_data, m_journal, "win", TestWindow::Placement(width, height), 1000, 1000);
        auto* slider = new V2ORSlider(m_data, width, height, style, kID, 0, 0, 0, 0, &m_target, position);
        slider->m_nSolidPositions = solid;
        m_window->AddElement(slider);
        m_window->Redraw(true);
        return slider;
    }
    void press(int x, int y)
    {
        m_window->PrivMouseLeftButtonDownEvent(1, x, y);
        m_window->process();
    }
    void move(int x, int y)
    {
        m_window->PrivMouseMoveEvent(1, x, y);
        m_window->process();
    }
    void release(int x, int y)
    {
        m_window->PrivMouseLeftButtonUpEvent(1, x, y);
        m_window->process();
    }
    // The ticks after which the slider reported, counted from 1.
    std::vector<int> ticksThatMoved(int ticks)
    {
        std::vector<int> moved;
        for (int tick = 1; tick <= ticks; ++tick) {
            m_window->tick();
            if (!sliderEvents().empty())
                moved.push_back(tick);
        }
        return moved;
    }
    // The slider's events 6 and 7 since the last call ("6 50"), the others dropped.
    Lines sliderEvents()
    {
        Lines kept;
        for (const std::string& line : m_target.take()) {
            const std::string prefix = std::to_string(kID) + " ";
            const std::string rest = line.substr(prefix.size());
            if (rest.starts_with("6 ") || rest.starts_with("7 "))
                kept.push_back(rest.substr(0, rest.size() - 2));  // without b, always 0
        }
        return kept;
    }

    Journal m_journal;
    RecordingTarget m_target;
    V2ORInstanceGlobalData* m_data = new V2ORInstanceGlobalData;
    TestWindow* m_window = nullptr;  // the context deletes it
};

TEST_F(SliderTest, StylesLoadTheirImages)
{
    V2ORSlider bar(m_data, 23, 200, g_scrollBarStyle, kID, 0, 0, 0, 0, nullptr, 250);
    EXPECT_EQ(bar.m_nPosition, 100);
    EXPECT_FALSE(bar.m_bPassive);
    EXPECT_EQ(bar.m_pThumbImage->GetKind(), V2ORImage::FivePart);
    EXPECT_EQ(bar.m_pThumbImage->GetHeight(), 50);
    EXPECT_EQ(bar.m_nThumbLength, 20);  // not placed yet: the shortest thumb
    for (V2ORSlider::SliderStyle style : {g_horizontalSliderStyle, g_verticalSliderStyle}) {
        V2ORSlider slider(m_data, 100, 20, style, kID, 0, 0, 0, 0, nullptr, -3);
        EXPECT_EQ(slider.m_nPosition, 0);
        EXPECT_EQ(slider.m_pThumbImage->GetKind(), V2ORImage::Single);
        EXPECT_EQ(slider.m_nThumbLength, slider.m_pThumbImage->GetHeight());
        for (V2ORImage* image : {slider.m_pMinEndImage, slider.m_pMaxEndImage, slider.m_pThumbImage,
                                 slider.m_pTrackImage})
            EXPECT_GT(image->GetWidth() * image->GetHeight(), 0);
    }
}

TEST_F(SliderTest, ScrollBarPagePressStopsAtTheEndAndRepeatsEveryFiveTicksWhileHeld)
{
    V2ORSlider* bar = makeSlider(g_scrollBarStyle, 23, 200, 98);
    const int ends = bar->m_pMinEndImage->GetHeight() + bar->m_pMaxEndImage->GetHeight();
    bar->SetSliderHeight(50);
    EXPECT_EQ(bar->m_nTrackLengthY, 200 - ends);
    EXPECT_EQ(bar->m_nThumbLength, (200 - ends) / 2);
    m_window->Redraw(true);
    const int trackEnd = bar->m_pMinEndImage->GetHeight() + bar->m_nTrackLengthY;
    ASSERT_LT(bar->m_pMinEndImage->GetHeight() + bar->m_nThumbOffsetY + bar->m_nThumbLength, trackEnd - 1);

    press(10, trackEnd - 1);  // below the thumb
    EXPECT_EQ(sliderEvents(), Lines{"6 100"});
    EXPECT_EQ(bar->m_nAutoStep, 5);
    EXPECT_EQ(ticksThatMoved(12), (std::vector<int>{5, 10}));
    EXPECT_EQ(bar->m_nPosition, 100);
    release(10, trackEnd - 1);
    EXPECT_EQ(sliderEvents(), Lines{"7 100"});
    EXPECT_TRUE(ticksThatMoved(10).empty());

    m_window->Redraw(true);
    press(10, bar->m_pMinEndImage->GetHeight() + 1);  // above the thumb: pages up
    EXPECT_EQ(sliderEvents(), Lines{"6 95"});
    EXPECT_EQ(ticksThatMoved(5), std::vector<int>{5});
    EXPECT_EQ(bar->m_nPosition, 90);
    release(10, 0);
}

TEST_F(SliderTest, SolidPositionsStepByHalvesAndAHeldEndRepeatsEveryFiftyTicks)
{
    V2ORSlider* slider = makeSlider(g_horizontalSliderStyle, 128, 16, 0, 3);
    EXPECT_EQ(slider->GetSolidStepSize(), 50);
    const int minEnd = slider->m_pMinEndImage->GetWidth();
    const int maxEndX = minEnd + slider->m_nTrackLengthX;
    press(maxEndX + 2, 3);
    EXPECT_EQ(sliderEvents(), Lines{"6 1"});
    EXPECT_EQ(ticksThatMoved(120), (std::vector<int>{50, 100}));
    EXPECT_EQ(slider->m_nPosition, 100);
    release(maxEndX + 2, 3);
    EXPECT_EQ(sliderEvents(), Lines{"7 2"});

    m_window->Redraw(true);
    press(2, 3);  // the min end
    EXPECT_EQ(sliderEvents(), Lines{"6 1"});
    release(2, 3);
    sliderEvents();

    // A drag snaps to the nearest solid position.
    m_window->Redraw(true);
    const int thumbX = minEnd + slider->m_nThumbOffsetX + 2;
    press(thumbX, 5);
    EXPECT_TRUE(slider->m_bDragging);
    move(minEnd + 20, 5);
    move(minEnd + slider->m_nTrackLengthX + 40, 5);  // beyond the slider: still its own (captured)
    EXPECT_EQ(sliderEvents(), (Lines{"6 0", "6 2"}));
    EXPECT_EQ(slider->m_nPosition, 100);
    release(500, 5);
    EXPECT_EQ(sliderEvents(), Lines{"7 2"});
    EXPECT_FALSE(slider->m_bDragging);
    EXPECT_EQ(m_window->m_pCapturedElement, nullptr);

    slider->SetSliderPosition(1);
    EXPECT_EQ(slider->m_nPosition, 50);
    EXPECT_EQ(slider->GetSliderPosition(), 1);
    EXPECT_TRUE(sliderEvents().empty());
}

// A track exactly as long as the thumb, and one shorter: presses and drags keep the
// position and still report 6.
TEST_F(SliderTest, TrackNoLongerThanItsThumbKeepsThePosition)
{
    struct Case {
        const char* what;
        V2ORSlider::SliderStyle style;
        int extra;  // track length - thumb length
    };
    const Case cases[] = {
        {"vertical, as long", g_verticalSliderStyle, 0},
        {"vertical, shorter", g_verticalSliderStyle, -4},
        {"horizontal, as long", g_horizontalSliderStyle, 0},
        {"horizontal, shorter", g_horizontalSliderStyle, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V2ORSlider probe(m_data, 10, 10, c.style, kID, 0, 0, 0, 0, nullptr, 0);
        const bool horizontal = c.style.bHorizontal;
        const int ends = horizontal ? probe.m_pMinEndImage->GetWidth() + probe.m_pMaxEndImage->GetWidth()
                                    : probe.m_pMinEndImage->GetHeight() + probe.m_pMaxEndImage->GetHeight();
        const int thumb = horizontal ? probe.m_pThumbImage->GetWidth() : probe.m_nThumbLength;
        const int length = ends + thumb + c.extra;
        V2ORSlider* slider = horizontal ? makeSlider(c.style, length, 16, 40) : makeSlider(c.style, 16, length, 40);
        const int trackStart = horizontal ? slider->m_pMinEndImage->GetWidth() : slider->m_pMinEndImage->GetHeight();
        // On the track beside the thumb (a horizontal thumb starts 1 px down, a vertical
        // one is 13 wide), then on the thumb; each dragged 30 px on.
        struct Point {
            int along, across;
        };
        const Point points[] = {{trackStart, horizontal ? 0 : 14}, {trackStart + 2, 6}};
        for (const Point& point : points) {
            const auto at = [&](int distance) {
                const int along = point.along + distance;
                return horizontal ? std::pair{along, point.across} : std::pair{point.across, along};
            };
            press(at(0).first, at(0).second);
            move(at(30).first, at(30).second);
            release(at(30).first, at(30).second);
        }
        for (const std::string& line : sliderEvents())
            EXPECT_TRUE(line == "6 40" || line == "7 40") << line;
        EXPECT_EQ(slider->m_nPosition, 40);
    }
}

TEST_F(SliderTest, MoveAfterAVerticalTrackPressMeasuresFromThatPress)
{
    V2ORSlider* slider = makeSlider(g_verticalSliderStyle, 16, 137, 0);
    const int trackStart = slider->m_pMinEndImage->GetHeight();
    const int span = slider->m_nTrackLengthY - slider->m_nThumbLength;
    ASSERT_EQ(span, 100);
    press(6, trackStart + 2);  // the thumb at 0: a drag from here
    move(6, trackStart + 2 + span / 2);
    release(6, trackStart + 2 + span / 2);
    EXPECT_EQ(slider->m_nPosition, 50);

    m_window->Redraw(true);
    const int trackPress = trackStart + span * 4 / 5 + slider->m_nThumbLength;  // below the thumb
    press(6, trackPress);
    const int pressed = slider->m_nPosition;
    EXPECT_GT(pressed, 50);
    move(6, trackPress + 1);
    EXPECT_EQ(slider->m_nPosition, std::min(100, pressed + 100 / span));
    release(6, trackPress + 1);
    sliderEvents();

    // The scroll bar's page press too: the move goes on from the paged position.
    V2ORSlider* bar = makeSlider(g_scrollBarStyle, 23, 300, 0);
    bar->SetSliderHeight(20);
    m_window->Redraw(true);
    const int barTrackEnd = bar->m_pMinEndImage->GetHeight() + bar->m_nTrackLengthY;
    press(10, barTrackEnd - 1);
    EXPECT_EQ(bar->m_nPosition, 5);
    move(10, barTrackEnd - 1);
    EXPECT_EQ(bar->m_nPosition, 5);
    release(10, barTrackEnd - 1);
}

TEST_F(SliderTest, DisabledIgnoresTheMouseAndScrollReportsAndRedraws)
{
    V2ORSlider* slider = makeSlider(g_horizontalSliderStyle, 128, 16, 30);
    slider->m_bDisabled = true;
    press(5, 5);
    move(60, 5);
    release(60, 5);
    EXPECT_TRUE(sliderEvents().empty());
    EXPECT_EQ(m_window->m_pCapturedElement, nullptr);
    EXPECT_FALSE(slider->OnMouseLeave());
    EXPECT_TRUE(m_target.take().empty());  // no 13 either

    m_journal.clear();
    slider->Scroll(-50);
    EXPECT_EQ(sliderEvents(), Lines{"6 0"});
    EXPECT_EQ(m_journal.with("win redraw").size(), 1u);
    slider->Scroll(10);
    EXPECT_EQ(slider->m_nPosition, 10);
}

// The drawing's geometry with one-colour images: track between the ends, thumb at the
// position, and the offsets the hit tests use.
TEST_F(SliderTest, DrawsTrackEndsAndThumbWhereThePositionSays)
{
    widgets_test::TestImages images;
    V2ORInstanceGlobalData data;  // its image store goes before the images
    widgets_test::DrawingSurface surface(200, 200);
    const unsigned maxEnd = images.add(10, 12, 0xFFFF0000), minEnd = images.add(10, 12, 0xFF0000FF);
    const unsigned thumb = images.add(6, 8, 0xFF00FF00), track = images.add(4, 2, 0xFF808080);
    const V2ORSlider::SliderStyle horizontal = {maxEnd, minEnd, thumb, 0, 0, 0, track, true, false};
    V2ORSlider slider(&data, 120, 12, horizontal, kID, 0, 0, 0, 0, nullptr, 50);
    slider.m_nActualWidth = 120;
    slider.m_nActualHeight = 12;
    surface.fill(0xFFFFFF);
    slider.DrawContainer(surface.device(), {20, 30, 139, 41});
    EXPECT_EQ(slider.m_nTrackLengthX, 100);
    EXPECT_EQ(slider.m_nThumbOffsetX, (100 - 6) / 2);
    auto pixels = surface.read();
    EXPECT_EQ(pixels->at(20, 30), 0x0000FFu);
    EXPECT_EQ(pixels->at(130, 41), 0xFF0000u);
    EXPECT_EQ(pixels->at(35, 35), 0x808080u);  // track: (12 - 2) / 2 down
    EXPECT_EQ(pixels->at(35, 34), 0xFFFFFFu);
    EXPECT_EQ(pixels->countOther({30 + 47, 31, 6, 8}, 0x00FF00), 0);  // thumb 1 px down

    const V2ORSlider::SliderStyle vertical = {maxEnd, minEnd, thumb, 0, 0, 0, track, false, false};
    V2ORSlider column(&data, 12, 124, vertical, kID, 2, 0, 0, 0, nullptr, 100);
    column.m_nActualWidth = 12;
    column.m_nActualHeight = 124;
    column.m_nThumbGapX = 3;
    surface.fill(0xFFFFFF);
    column.DrawContainer(surface.device(), {150, 10, 161, 133});
    EXPECT_EQ(column.m_nTrackLengthY, 100);
    EXPECT_EQ(column.m_nThumbOffsetY, 100 - 8);
    pixels = surface.read();
    EXPECT_EQ(pixels->at(152, 10), 0x0000FFu);
    EXPECT_EQ(pixels->at(152, 10 + 12 + 100), 0xFF0000u);
    EXPECT_EQ(pixels->countOther({155, 22, 4, 50}, 0x808080), 0);  // track below the thumb gap
    EXPECT_EQ(pixels->countOther({155, 22 + 92, 6, 8}, 0x00FF00), 0);
}

}  // namespace
