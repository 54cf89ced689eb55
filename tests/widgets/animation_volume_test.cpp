// The animation's ticks (a frame every N ticks while it can be seen, paused and resumed
// with its window or a parent) and the level control under the pointer.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "test_images.h"
#include "test_windows.h"
#include "widgets/v2or_animation.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_volume.h"

namespace {

using widgets_test::DrawingSurface;
using widgets_test::RecordingTarget;
using widgets_test::TestWindow;
using Lines = std::vector<std::string>;

class AnimationTest : public testing::Test {
protected:
    // An animation of `frames` made-up images in a column of an open window.
    V2ORAnimation* animation(int frames, int ticksPerFrame)
    {
        std::list<unsigned> ids;
        for (int i = 0; i < frames; ++i)
            ids.push_back(m_images.add(8, 8, 0xFF000000u | static_cast<unsigned>(0x101010 * (i + 1))));
        auto* made = new V2ORAnimation(&m_data, 72, 64, ids, ticksPerFrame, 2, 0, 3, 0, 108);
        // Adding it to the column puts it under the window, whose open flag and the column's
        // drawing flag are what pause its ticks below.
        m_column->AddElement(made);
        return made;
    }
    static long frame(V2ORAnimation* animation)
    {
        // The index is the distance from the start of m_frames to m_itCurrentFrame, so it follows
        // the order of the ids' list.
        return std::distance(animation->m_frames.begin(), animation->m_itCurrentFrame);
    }
    // Ticks the animation `count` times and returns the frame after each tick, with a "*"
    // where the tick asked for a redraw.
    static std::string ticks(V2ORAnimation* animation, int count)
    {
        std::string seen;
        for (int i = 0; i < count; ++i) {
            const bool redraw = animation->OnConstantTimer();
            // Each entry is the frame index and a space, with a leading star when OnConstantTimer
            // returned true; three ticks of two frames at one tick per frame read "*1 *0 *1 ".
            seen += (redraw ? "*" : "") + std::to_string(frame(animation)) + " ";
        }
        return seen;
    }

    widgets_test::TestImages m_images;
    V2ORInstanceGlobalData m_data;
    widgets_test::Journal m_journal;
    TestWindow* m_window = new TestWindow(&m_data, m_journal, "window", TestWindow::Placement(200, 100), 400, 300);
    // Members are built in declaration order, so m_data and m_journal exist before m_window uses
    // them, and m_window before m_column is added to it.
    V2ORSimpleContainer* m_column =
        m_window->add(new V2ORSimpleContainer(&m_data, V2ORLayoutElement::TopToBottom, 100, 100, 0, 0, 0, 0, 0));
};

TEST_F(AnimationTest, FirstVisibleTickChangesTheFrameThenEveryNTicks)
{
    V2ORAnimation* busy = animation(3, 3);
    EXPECT_EQ(frame(busy), 0);
    // Frames change on ticks 1, 4 and 7: the first tick moves at once, then every third, and the
    // third change wraps from frame 2 back to 0.
    EXPECT_EQ(ticks(busy, 7), "*1 1 1 *2 2 2 *0 ");
}

// Only visible ticks reach m_nTicks: 2 before closing, 2 after reopening and 3 after drawing
// resumes make 7 of the 16 run, and the frame changes on visible ticks 1, 4 and 7.
TEST_F(AnimationTest, AClosedWindowOrAHiddenParentPausesItAndTheCountGoesOn)
{
    V2ORAnimation* busy = animation(4, 3);
    EXPECT_EQ(ticks(busy, 2), "*1 1 ");
    m_window->m_bOpen = false;
    EXPECT_EQ(ticks(busy, 5), "1 1 1 1 1 ");
    m_window->m_bOpen = true;
    EXPECT_EQ(ticks(busy, 2), "1 *2 ");  // the third tick of the frame, then the next
    m_column->SetEnableDrawing(false);
    EXPECT_EQ(ticks(busy, 4), "2 2 2 2 ");
    m_column->SetEnableDrawing(true);
    EXPECT_EQ(ticks(busy, 3), "2 2 *3 ");
    EXPECT_EQ(busy->m_nTicks, 7);
}

TEST_F(AnimationTest, OneFrameRedrawsAndStaysNoFramesAndIntervalZeroAreSafe)
{
    V2ORAnimation* still = animation(1, 2);
    // A single frame still asks for a redraw on its schedule, every second tick here, while the
    // index stays 0.
    EXPECT_EQ(ticks(still, 4), "*0 0 *0 0 ");
    V2ORAnimation* quick = animation(2, 0);  // counts as 1
    EXPECT_EQ(quick->m_nTicksPerFrame, 1);
    EXPECT_EQ(ticks(quick, 3), "*1 *0 *1 ");
    V2ORAnimation* empty = animation(0, -5);
    EXPECT_FALSE(empty->OnConstantTimer());
    DrawingSurface surface(100, 100);
    empty->DrawContainer(surface.device(), {0, 0, 71, 63});
    EXPECT_EQ(surface.read()->inkBox().width, 0);
    // Through the window's tick: the redraw it asked for is done.
    m_journal.clear();
    // The journal was cleared first, so only the redraw from this one tick is counted.
    m_window->tick();
    EXPECT_EQ(m_journal.with("window redraw").size(), 1u);
}

TEST_F(AnimationTest, DrawsTheCurrentFrameStretchedInsideThePaddings)
{
    V2ORAnimation* busy = animation(2, 1);
    DrawingSurface surface(100, 100);
    // The corners are inclusive: {10, 10, 81, 73} covers the 72 x 64 element at (10, 10), and the
    // pixel at (20, 20) shows the current frame's colour.
    busy->DrawContainer(surface.device(), {10, 10, 81, 73});
    EXPECT_TRUE(widgets_test::SameRect(surface.read()->inkBox(), {12, 13, 72, 64}));
    EXPECT_EQ(surface.read()->at(20, 20), 0x101010u);
    busy->OnConstantTimer();
    busy->DrawContainer(surface.device(), {10, 10, 81, 73});
    EXPECT_EQ(surface.read()->at(20, 20), 0x202020u);
}

class VolumeTest : public testing::Test {
protected:
    VolumeTest()
    {
        // Three opaque 100 x 10 images: red for the level, blue for the background, green for the
        // disabled look; pixels read back without the alpha byte.
        const unsigned level = m_images.add(100, 10, 0xFFFF0000), background = m_images.add(100, 10, 0xFF0000FF),
                       disabled = m_images.add(100, 10, 0xFF00FF00);
        // 77 is the number the volume reports with, the first field of every line the target
        // records.
        m_volume = m_window->add(new V2ORVolume(&m_data, level, background, disabled, 110, 20, 5, 0, 4, 0, 77));
    }

    widgets_test::TestImages m_images;
    V2ORInstanceGlobalData m_data;
    widgets_test::Journal m_journal;
    RecordingTarget m_target;
    TestWindow* m_window = new TestWindow(&m_data, m_journal, "window", TestWindow::Placement(200, 100), 400, 300,
                                          &m_target);
    V2ORVolume* m_volume;
};

TEST_F(VolumeTest, LevelFollowsThePointerFromAPressOnTheBar)
{
    EXPECT_FALSE(m_volume->m_bPassive);
    EXPECT_EQ(m_volume->m_nLevel, 50);
    // Rows above and below the bar are not on it; its top and bottom rows are.
    EXPECT_FALSE(m_volume->OnLButtonDown(1, 40, 3));
    EXPECT_FALSE(m_volume->OnLButtonDown(1, 40, 15));
    EXPECT_FALSE(m_volume->OnMouseMove(1, 40, 5));  // not pressed: nothing, not even 16
    EXPECT_TRUE(m_target.take().empty());
    // A press at x 35 lands 30 pixels into the bar that starts at x 5, so the level becomes 30 and
    // the volume takes the pointer capture.
    EXPECT_TRUE(m_volume->OnLButtonDown(1, 5 + 30, 14));
    EXPECT_TRUE(m_volume->m_bPressed);
    EXPECT_EQ(m_window->m_pCapturedElement, m_volume);
    EXPECT_TRUE(m_volume->OnMouseMove(1, 5 + 99, 40));
    EXPECT_TRUE(m_volume->OnMouseMove(1, 500, 40));  // past the right end
    EXPECT_TRUE(m_volume->OnMouseMove(1, -30, 40));  // past the left end
    EXPECT_FALSE(m_volume->OnLButtonUp(1, -30, 40));
    EXPECT_EQ(m_window->m_pCapturedElement, nullptr);
    EXPECT_FALSE(m_volume->OnMouseMove(1, 60, 5));
    // Each line is the id, event 6, the level and 0: the press and the move to x 104 give 30 and
    // 99, x 500 clamps to 100 and x -30 to 0; the release and the later move add nothing.
    EXPECT_EQ(m_target.take(), (Lines{"77 6 30 0", "77 6 99 0", "77 6 100 0", "77 6 0 0"}));
    EXPECT_EQ(m_volume->m_nLevel, 0);
}

TEST_F(VolumeTest, DisabledOrWithoutBarWidthItIgnoresThePointer)
{
    m_volume->m_bDisabled = true;
    EXPECT_FALSE(m_volume->OnLButtonDown(1, 40, 5));
    EXPECT_FALSE(m_volume->m_bPressed);
    // With image ids 0 and no paddings this volume has no bar width, so a press misses and even a
    // forced pressed state reports no level.
    V2ORVolume* bare = m_window->add(new V2ORVolume(&m_data, 0, 0, 0, 110, 20, 0, 0, 0, 0, 78));
    EXPECT_FALSE(bare->OnLButtonDown(1, 0, 0));
    bare->m_bPressed = true;  // as if pressed: moves still do nothing
    EXPECT_FALSE(bare->OnMouseMove(1, 10, 0));
    EXPECT_TRUE(m_target.take().empty());
}

TEST_F(VolumeTest, DrawsTheLevelsShareOfTheBarOverTheBackground)
{
    DrawingSurface surface(120, 20);
    const auto draw = [&] {
        // The surface is made white before each draw so pixels from the previous draw cannot pass
        // the colour counts.
        surface.fill(0xFFFFFF);
        m_volume->DrawContainer(surface.device(), {0, 0, 109, 19});
        return surface.read();
    };
    m_volume->m_nLevel = 30;
    auto pixels = draw();
    // At level 30 the first 30 of the bar's 100 columns from x 5 are red and the other 70 from x
    // 35 are blue, over the 10 rows from y 4.
    EXPECT_EQ(pixels->countOther({5, 4, 30, 10}, 0xFF0000), 0);
    EXPECT_EQ(pixels->countOther({35, 4, 70, 10}, 0x0000FF), 0);
    m_volume->m_bDisabled = true;
    pixels = draw();
    EXPECT_EQ(pixels->countOther({5, 4, 100, 10}, 0x00FF00), 0);
}

}  // namespace
