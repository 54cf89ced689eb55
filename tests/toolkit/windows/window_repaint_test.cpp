// Repaint requests from worker threads: the area reaches the listeners as a paint, a
// window without widget queues nothing, and requests racing the window's destruction,
// re-creation and deletion draw nothing once their widget is gone. A worker's destroy is
// refused and leaves the widget.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/window.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::MainWindowHost;
using toolkit_test::RecordingWindowListener;
using toolkit_test::RunLoopFor;
using toolkit_test::RunLoopUntil;
using toolkit_test::Settle;
using Toolkit::Rect;
using Toolkit::WindowPrivate;

uint64_t Pending()
{
    const Toolkit::RepaintCounts counts = WindowPrivate::repaintCounts();
    return counts.queued - counts.drawn - counts.dropped;
}

TEST(WindowRepaint, WorkerRequestPaintsItsAreaAndAWorkersDestroyLeavesTheWidget)
{
    {
        MainWindowHost host(300, 200);
        Toolkit::Window window(new WindowPrivate(nullptr));
        host.mainWindow.addWindow(&window);
        RecordingWindowListener listener;
        window.registerListener(&listener, false);

        const Toolkit::RepaintCounts before = WindowPrivate::repaintCounts();
        const Rect area{10, 20, 30, 60};
        bool invalidated = false;
        std::thread([&] { invalidated = window.InvalidateRect(&area, true); }).join();
        EXPECT_TRUE(invalidated);
        EXPECT_EQ(WindowPrivate::repaintCounts().queued, before.queued);  // not created: nothing queued

        ASSERT_TRUE(window.create(0, 0, 200, 150));
        Settle(200);
        listener.events.clear();
        std::thread([&] { window.update(&area); }).join();
        EXPECT_EQ(WindowPrivate::repaintCounts().queued, before.queued + 1);
        ASSERT_TRUE(RunLoopUntil([&] { return listener.count("paint") > 0; }));
        EXPECT_EQ(listener.events, std::vector<std::string>{"paint(10,20,30,60)"});

        // Queued, then the window goes: the request comes due and draws nothing.
        std::thread([&] { window.update(&area); }).join();
        window.destroy();
        EXPECT_FALSE(window.isCreated());
        listener.events.clear();
        ASSERT_TRUE(RunLoopUntil([] { return Pending() == 0; }));
        RunLoopFor(50);
        EXPECT_TRUE(listener.events.empty());
        EXPECT_EQ(WindowPrivate::repaintCounts().dropped, before.dropped + 1);
    }
    // A destroy from a worker is refused: the widget stays.
    {
        MainWindowHost host(300, 200);
        Toolkit::Window window(new WindowPrivate(nullptr));
        host.mainWindow.addWindow(&window);
        ASSERT_TRUE(window.create(0, 0, 100, 100));
        bool result = false;
        std::thread([&] { result = window.DestroyWindow(); }).join();
        EXPECT_TRUE(result);
        EXPECT_TRUE(window.isCreated());
        EXPECT_TRUE(GTK_IS_LAYOUT(window.get()));
        EXPECT_TRUE(host.home.logContains("Listener is not active, message ignored\n"));
        EXPECT_TRUE(window.DestroyWindow());
        EXPECT_FALSE(window.isCreated());
        EXPECT_EQ(window.get(), nullptr);
    }
}

// A listener that counts paints.
class PaintCounter : public Toolkit::MessageListener {
public:
    bool onPaint(Rect*) override
    {
        ++paints;
        return true;
    }
    int paints = 0;
};

// A worker calls update all along while the GUI thread destroys, re-creates and deletes
// windows (the last one of each round deleted without destroy, its requests still
// queued). The worker's current window is handed over under a mutex, so a window is
// deleted only once the worker has let go of it.
TEST(WindowRepaint, WorkerUpdatesRaceDestroyRecreateAndDelete)
{
    constexpr int kRounds = 100;
    MainWindowHost host(300, 200);
    std::mutex handover;
    Toolkit::Window* current = nullptr;
    std::atomic<int> updates{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        const Rect area{0, 0, 50, 50};
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> lock(handover);
                if (current) {
                    current->update(&area);
                    updates.fetch_add(1);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(10));
        }
    });
    auto setCurrent = [&](Toolkit::Window* window) {
        std::lock_guard<std::mutex> lock(handover);
        current = window;
    };
    auto updatesReach = [&](int count) { return RunLoopUntil([&] { return updates.load() >= count; }); };

    const Toolkit::RepaintCounts before = WindowPrivate::repaintCounts();
    int paintsAfterDestroy = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int start = updates.load();
        const uint64_t drawnBefore = WindowPrivate::repaintCounts().drawn;
        auto window = std::make_unique<Toolkit::Window>(new WindowPrivate(nullptr));
        host.mainWindow.addWindow(window.get());
        PaintCounter counter;
        window->registerListener(&counter, false);
        ASSERT_TRUE(window->create(0, 0, 100, 100));
        setCurrent(window.get());
        ASSERT_TRUE(RunLoopUntil(
            [&] { return updates.load() >= start + 40 && WindowPrivate::repaintCounts().drawn > drawnBefore; }));
        window->destroy();
        ASSERT_TRUE(window->create(0, 0, 100, 100));
        ASSERT_TRUE(updatesReach(start + 80));
        window->destroy();
        // The worker goes on calling update on the destroyed window meanwhile.
        const int paints = counter.paints;
        RunLoopFor(2);
        paintsAfterDestroy += counter.paints - paints;
        ASSERT_TRUE(window->create(0, 0, 100, 100));
        ASSERT_TRUE(updatesReach(start + 110));
        setCurrent(nullptr);
        window.reset();  // not destroyed first: the half tears the widget down itself
    }
    stop.store(true);
    worker.join();
    ASSERT_TRUE(RunLoopUntil([] { return Pending() == 0; }));

    const Toolkit::RepaintCounts after = WindowPrivate::repaintCounts();
    EXPECT_GE(updates.load(), 10000);
    EXPECT_LE(after.queued - before.queued, static_cast<uint64_t>(updates.load()));
    EXPECT_GT(after.drawn - before.drawn, 0u);
    EXPECT_GT(after.dropped - before.dropped, 0u);
    EXPECT_EQ(paintsAfterDestroy, 0);
    EXPECT_TRUE(host.home.logContains("WARNING: deleted with its widget, destroying it\n"));
}

}  // namespace
