// Calls queued for the GUI thread: they run there, from the loop (never nested in the
// queueing call), in order with the message deliveries queued around them, and the
// worker that queues them does not wait.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/gui_loop.h"
#include "toolkit/messages/gui_call.h"
#include "toolkit/gui_thread.h"
#include "toolkit/messages/messages.h"

namespace {

class Journal : public Toolkit::MessageListener {
public:
    Journal() { m_activeCount = 1; }
    void Note(const std::string& entry)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.push_back(entry + (Toolkit::isGUIThread() ? "" : " OFF-GUI-THREAD"));
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_entries;
    }
    bool onPermission(int permission) override
    {
        Note("message " + std::to_string(permission));
        return true;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};

TEST(GuiCall, RunsFromTheLoopInOrderWithMessages)
{
    Journal journal;
    std::atomic<bool> queued{false};
    std::thread worker([&] {
        Toolkit::queueGUICall([&] { journal.Note("call 1"); });
        Toolkit::queueGUICall({});
        queued = true;
        Toolkit::MessagePermission message(2);
        message.sendTo(&journal);
        Toolkit::queueGUICall([&] { journal.Note("call 3"); });
    });
    // The worker queued without waiting for the loop, which has not run yet.
    while (!queued)
        std::this_thread::yield();
    EXPECT_TRUE(journal.Entries().empty());
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return journal.Entries().size() == 3; }));
    worker.join();
    EXPECT_EQ(journal.Entries(), std::vector<std::string>({"call 1", "message 2", "call 3"}));
}

TEST(GuiCall, OnTheGuiThreadItWaitsForTheLoop)
{
    Journal journal;
    Toolkit::queueGUICall([&] { journal.Note("later"); });
    EXPECT_TRUE(journal.Entries().empty());
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return !journal.Entries().empty(); }));
    EXPECT_EQ(journal.Entries(), std::vector<std::string>({"later"}));
}

}  // namespace
