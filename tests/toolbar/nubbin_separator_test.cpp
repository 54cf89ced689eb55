// The nubbin by ticks (a recording half stands in for GTK): entering reports 12 at once and
// the dwell 15 on the fourth step, a pointer that keeps moving never dwells, leaving
// reports 13 and ends the wait, a press reports 18 once; its place at the top centre of the
// screen. The separator draws inside its paddings and keeps its size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "fixed_host.h"
#include "test_windows.h"
#include "toolbar/v2or_nubbin.h"
#include "toolbar/v2or_toolbar_separator.h"
#include "widgets/v2or_instance_global_data.h"

namespace {

using widgets_test::RecordingPopupHalf;

class NubbinTest : public testing::Test {
protected:
    NubbinTest()
    {
        data.SetHwndParent(parent.get());
        half = new RecordingPopupHalf(journal, "nubbin");
        nubbin = new V2ORNubbin(&data, V2ORLayoutWindow::PlacementProperties({3, 1000, 8}), 2, nullptr, half);
        nubbin->SetExternalMessageTarget(&target);
        nubbin->Open(false);
    }
    // One 25 ms tick as the half runs it.
    void tick()
    {
        nubbin->PrivTimerEvent();
        half->processMessageQueue();
    }
    void move(int x, int y)
    {
        nubbin->PrivMouseMoveEvent(0, x, y);
        half->processMessageQueue();
    }
    // The pointer, enter, leave, press and dwell events heard since the last call.
    std::vector<unsigned> heard()
    {
        std::vector<unsigned> events;
        for (const std::string& line : target.take()) {
            unsigned id = 0, event = 0;
            if (std::sscanf(line.c_str(), "%u %u", &id, &event) == 2 && id == 2 &&
                (event == 12 || event == 13 || event == 15 || event == 18))
                events.push_back(event);
        }
        return events;
    }
    // Ticks until the dwell is heard (its tick number) or `most` ticks passed (0).
    int ticksToDwell(int most)
    {
        for (int n = 1; n <= most; ++n) {
            tick();
            for (unsigned event : heard())
                if (event == 15)
                    return n;
        }
        return 0;
    }

    widgets_test::UnshownFixed parent{1280, 800};
    V2ORInstanceGlobalData data;  // deletes the nubbin
    widgets_test::Journal journal;
    widgets_test::RecordingTarget target;
    RecordingPopupHalf* half;
    V2ORNubbin* nubbin;
};

TEST_F(NubbinTest, StripAtTheTopCentreOfTheScreen)
{
    // The suite's screen is 1280 pixels wide.
    EXPECT_EQ(nubbin->m_nPlacedX, 540);
    EXPECT_EQ(nubbin->m_nPlacedY, 0);
    EXPECT_EQ(nubbin->m_nActualWidth, 200);
    EXPECT_EQ(nubbin->m_nActualHeight, 8);
    EXPECT_EQ(nubbin->LeftOffset(), 0);  // the content is the strip
    // Then converted to the screen from the parent's origin.
    half->screenX = 30;
    half->screenY = 20;
    nubbin->UpdatePlacementValues();
    EXPECT_EQ(nubbin->m_nPlacedX, 570);
    EXPECT_EQ(nubbin->m_nPlacedY, 20);
}

TEST_F(NubbinTest, RestingPointerDwellsOnTheFourthStep)
{
    move(100, 4);
    EXPECT_EQ(heard(), std::vector<unsigned>{12});
    EXPECT_EQ(ticksToDwell(40), 13);  // steps on ticks 1, 5, 9 and 13
    EXPECT_EQ(ticksToDwell(100), 0);  // once only
    // A move starts the wait again; the counter keeps its phase.
    move(101, 4);
    EXPECT_EQ(ticksToDwell(40), 16);
}

// A test lengthens the wait on the context: the dwell comes on the step after that many.
TEST_F(NubbinTest, TheContextsDwellStepsLengthenTheWait)
{
    data.SetWidgetTimeouts({.nubbinDwellSteps = 10});
    move(100, 4);
    EXPECT_EQ(ticksToDwell(100), 41);  // steps on ticks 1, 5, ..., 41
}

TEST_F(NubbinTest, MovingPointerNeverDwells)
{
    move(10, 4);
    for (int n = 0; n < 60; ++n) {
        move(11 + n, 4);
        tick();
    }
    EXPECT_EQ(heard(), std::vector<unsigned>{12});
}

TEST_F(NubbinTest, LeavingEndsTheWait)
{
    move(100, 4);
    tick();
    tick();
    nubbin->PrivMouseLeaveEvent();
    half->processMessageQueue();
    EXPECT_EQ(heard(), (std::vector<unsigned>{12, 13}));
    EXPECT_EQ(ticksToDwell(60), 0);
    EXPECT_EQ(nubbin->m_nDwellSteps, -1);
}

TEST_F(NubbinTest, PressIsReportedOnce)
{
    move(100, 4);
    nubbin->PrivMouseLeftButtonDownEvent(1, 100, 4);
    half->processMessageQueue();
    EXPECT_EQ(heard(), (std::vector<unsigned>{12, 18}));
}

TEST(ToolbarSeparator, DrawsInsideItsPaddingsAndKeepsItsSize)
{
    widgets_test::UnshownFixed parent(100, 100);
    V2ORInstanceGlobalData data;
    V2ORToolbarSeparator separator(&data, 12, 40, 3, 4, 5, 6, 0);
    separator.ResizeToContent();
    EXPECT_EQ(separator.m_nWidth, 12);
    EXPECT_EQ(separator.m_nHeight, 40);
    widgets_test::DrawingSurface surface(60, 60);
    surface.fill(0xFF00FF);
    separator.DrawContainer(surface.device(), {10, 10, 22, 50});
    // The image stretched over the rectangle less the paddings.
    EXPECT_TRUE(widgets_test::SameRect(surface.read()->inkBox(0xFF00FF), {13, 15, 5, 29}));
}

}  // namespace
