// RepaintBatch: the screen renderer's repaints of one received batch, asked for together.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "session/render/repaint_batch.h"

namespace {

using namespace session_test;
using Lines = std::vector<std::string>;

class RepaintBatchTest : public ScreenRendererTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(MakeFormat(FormatHeader(64, 48, 32)), nullptr);
        canvas.record.Clear();
    }
    void Render(int left, int top, int right, int bottom)
    {
        const Toolkit::Rect area{left, top, right, bottom};
        renderer.RenderScreen(&area);
    }
};

TEST_F(RepaintBatchTest, ConversionsOfTheOpeningThreadAreRepaintedAtTheFlush)
{
    {
        RepaintBatch batch;
        EXPECT_EQ(RepaintBatch::Current(), &batch);
        Render(0, 0, 10, 10);
        Render(5, 5, 20, 12);   // overlaps the first: joined
        Render(20, 0, 24, 4);   // touches the joined one: joined too
        Render(40, 40, 50, 48); // apart
        // Converted at once, repainted later.
        EXPECT_TRUE(canvas.record.Lines().empty());
        EXPECT_EQ(batch.Waiting(), 2);

        // Another thread's conversion asks at once.
        std::async(std::launch::async, [&] { Render(30, 30, 31, 31); }).get();
        EXPECT_EQ(canvas.record.Lines(), Lines{"UpdateBmp(30,30,31,31)"});
        canvas.record.Clear();

        batch.Flush();
        EXPECT_EQ(canvas.record.Lines(), (Lines{"UpdateBmp(0,0,24,12)", "UpdateBmp(40,40,50,48)"}));
        EXPECT_EQ(batch.Waiting(), 0);
        canvas.record.Clear();
        Render(1, 1, 2, 2);
        EXPECT_TRUE(canvas.record.Lines().empty());
    }
    // Closing flushes; without a batch the repaint is asked for at once.
    EXPECT_EQ(canvas.record.Lines(), Lines{"UpdateBmp(1,1,2,2)"});
    EXPECT_EQ(RepaintBatch::Current(), nullptr);
    Render(3, 3, 4, 4);
    EXPECT_EQ(canvas.record.Lines(), (Lines{"UpdateBmp(1,1,2,2)", "UpdateBmp(3,3,4,4)"}));
}

TEST_F(RepaintBatchTest, OneAreaPastTheMostJoinsThemAllAndAnotherRendererFlushesFirst)
{
    RepaintBatch batch;
    for (int i = 0; i <= RepaintBatch::kMostAreas; ++i)
        Render(2 * i, 2 * i, 2 * i + 1, 2 * i + 1);
    EXPECT_EQ(batch.Waiting(), 1);

    RecordingCanvas otherCanvas;
    CRCImageRenderer other(&otherCanvas);
    batch.Add(&other, Toolkit::Rect{1, 2, 3, 4});
    EXPECT_EQ(canvas.record.Lines(), Lines{"UpdateBmp(0,0,17,17)"});
    batch.Flush();
    EXPECT_EQ(otherCanvas.record.Lines(), Lines{"UpdateBmp(1,2,3,4)"});
}

}  // namespace
