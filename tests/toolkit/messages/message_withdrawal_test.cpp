// Worker deliveries that end without their handler: the deadline (lowered through the
// test seam), closing the listener to worker threads, destroying it, and a stress of
// sends racing their deadlines while the GUI loop runs unevenly.
#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "toolkit/gtk/message_private.h"
#include "toolkit/messages/messages.h"
#include "../toolkit_test_support.h"
#include "support/waits.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using toolkit_test::LogHome;
using toolkit_test::RunLoopFor;
using toolkit_test::RunLoopUntil;

class TimeoutSeam {
public:
    explicit TimeoutSeam(unsigned ms) { Toolkit::MessagePrivate::setTimeoutForTesting(ms); }
    ~TimeoutSeam() { Toolkit::MessagePrivate::setTimeoutForTesting(0); }
};

class CountingListener : public Toolkit::MessageListener {
public:
    CountingListener() { m_activeCount = 1; }
    bool onPermission(int id) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_handled[id];
        return true;
    }
    std::map<int, int> handled() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_handled;
    }

private:
    mutable std::mutex m_lock;
    std::map<int, int> m_handled;
};

// A worker that sends one message while the GUI loop is not run.
struct PendingSender {
    explicit PendingSender(Toolkit::MessageListener* listener)
        : gate(listener->deliveryGate()), thread([this, listener] {
              Toolkit::MessagePermission message(1);
              result = message.sendTo(listener);
              returnedAt = steady_clock::now();
              finished = true;
          })
    {
    }
    // Until the delivery waits at the listener's gate.
    bool waitQueued()
    {
        return km_test::WaitUntil([&] { return gate->pendingCount() > 0; });
    }
    bool waitFinished()
    {
        return km_test::WaitUntil([&] { return finished.load(); });
    }
    ~PendingSender() { thread.join(); }

    std::shared_ptr<Toolkit::DeliveryGate> gate;
    std::atomic<bool> finished{false};
    bool result = true;
    steady_clock::time_point returnedAt;
    std::thread thread;
};

TEST(MessageWithdrawal, DeadlinePassedGivesFalseAndTheHandlerNeverRuns)
{
    LogHome log;
    TimeoutSeam seam(200);
    CountingListener listener;
    const auto start = steady_clock::now();
    {
        PendingSender sender(&listener);
        ASSERT_TRUE(sender.waitFinished());
        EXPECT_FALSE(sender.result);
        EXPECT_GE(sender.returnedAt - start, milliseconds(200));
    }
    EXPECT_TRUE(log.logContains("Message timed out\n"));
    RunLoopFor(100);
    EXPECT_TRUE(listener.handled().empty());
}

TEST(MessageWithdrawal, ClosingWakesAWaitingSenderAndRefusesNewOnes)
{
    LogHome log;
    // A deadline beyond the test's bounds: the sender returns because of the closing.
    TimeoutSeam seam(km_test::kProcessWaitMs);
    CountingListener listener;
    {
        PendingSender sender(&listener);
        ASSERT_TRUE(sender.waitQueued());
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_FALSE(sender.finished);
        const auto closedAt = steady_clock::now();
        listener.closeToWorkers();
        ASSERT_TRUE(sender.waitFinished());
        EXPECT_LT(sender.returnedAt - closedAt, milliseconds(km_test::kThreadWaitMs));
        EXPECT_FALSE(sender.result);
    }
    EXPECT_TRUE(log.logContains("Listener closed to worker threads, message withdrawn\n"));
    EXPECT_TRUE(listener.isClosedToWorkers());
    {
        PendingSender refused(&listener);  // nothing is queued: returns at once
        ASSERT_TRUE(refused.waitFinished());
        EXPECT_FALSE(refused.result);
    }
    RunLoopFor(50);
    EXPECT_TRUE(listener.handled().empty());

    listener.reopenToWorkers();
    bool result = false;
    std::thread worker([&] {
        Toolkit::MessagePermission message(2);
        result = message.sendTo(&listener);
    });
    EXPECT_TRUE(RunLoopUntil([&] { return !listener.handled().empty(); }));
    worker.join();
    EXPECT_TRUE(result);
}

TEST(MessageWithdrawal, DestroyingTheListenerWithdrawsWhatWaitsForIt)
{
    TimeoutSeam seam(km_test::kProcessWaitMs);  // the sender returns because of the destruction
    auto* listener = new CountingListener;
    PendingSender sender(listener);
    ASSERT_TRUE(sender.waitQueued());
    delete listener;
    ASSERT_TRUE(sender.waitFinished());
    EXPECT_FALSE(sender.result);
    RunLoopFor(50);  // the withdrawn source is gone: nothing touches the listener
}

TEST(MessageWithdrawal, StressOfSendsRacingTheirDeadlines)
{
    TimeoutSeam seam(2);
    CountingListener listener;
    constexpr int kWorkers = 4;
    constexpr int kSends = 150;
    std::vector<std::vector<bool>> results(kWorkers, std::vector<bool>(kSends));
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kSends; ++i) {
                if (w == 0 && i % 37 == 36)
                    listener.closeToWorkers();
                if (w == 0 && i % 37 == 3)
                    listener.reopenToWorkers();
                Toolkit::MessagePermission message(w * 1000 + i);
                results[w][i] = message.sendTo(&listener);
            }
            finished.fetch_add(1);
        });
    }
    std::mt19937 random(12345);
    while (finished.load() < kWorkers) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    for (std::thread& worker : workers)
        worker.join();
    RunLoopFor(50);

    // A handler ran exactly when its sender was told so, and never twice.
    const std::map<int, int> handled = listener.handled();
    int delivered = 0;
    for (int w = 0; w < kWorkers; ++w) {
        for (int i = 0; i < kSends; ++i) {
            const auto found = handled.find(w * 1000 + i);
            const int count = found == handled.end() ? 0 : found->second;
            EXPECT_EQ(count, results[w][i] ? 1 : 0) << "message " << w * 1000 + i;
            delivered += results[w][i];
        }
    }
    EXPECT_EQ(static_cast<int>(handled.size()), delivered);
    // Both outcomes occur, or the stress did not race anything.
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, kWorkers * kSends);
}

}  // namespace
