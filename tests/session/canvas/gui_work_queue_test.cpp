// The canvas's work queue on the GUI thread's loop: items run in order, one a turn of the
// loop, so a backlog a worker posted never holds the loop's other sources (the browser's
// events) until it is all done.
#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <thread>
#include <vector>

#include "session/canvas/gui_work_queue.h"
#include "support/gui_loop.h"

namespace {

gboolean RecordOther(gpointer data)
{
    static_cast<std::vector<std::string>*>(data)->push_back("other");
    return FALSE;
}

TEST(GuiWorkQueue, TheLoopsOtherSourcesRunBetweenAnyTwoItems)
{
    GuiWorkQueue queue;
    std::vector<std::string> ran;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            queue.Post([&ran, i] {
                ran.push_back("item " + std::to_string(i));
                // A source of the browser's priority, ready while items still wait.
                if (i == 0)
                    g_idle_add_full(G_PRIORITY_DEFAULT, RecordOther, &ran, nullptr);
            });
    });
    worker.join();
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return ran.size() == 4; }, km_test::kThreadWaitMs));
    EXPECT_EQ(ran, (std::vector<std::string>{"item 0", "other", "item 1", "item 2"}));
}

}  // namespace
