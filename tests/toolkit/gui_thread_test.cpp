// The GUI thread that MainWindow::init records, and the debug-build check of the GTK
// entry points.
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "toolkit/gui_thread.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/timer.h"
#include "toolkit_test_support.h"

namespace {

using toolkit_test::LogHome;

TEST(GuiThread, InitRecordsTheCallingThreadOnce)
{
    // The suite's main initialised the toolkit on this thread.
    EXPECT_TRUE(Toolkit::MainWindow::isInitialized());
    EXPECT_TRUE(pthread_equal(Toolkit::MainWindow::getGUIThread(), pthread_self()));
    EXPECT_TRUE(Toolkit::isGUIThread());
    bool onWorker = true;
    std::thread([&] { onWorker = Toolkit::isGUIThread(); }).join();
    EXPECT_FALSE(onWorker);

    LogHome log;
    Toolkit::MainWindow::init();  // initialised already: nothing
    Toolkit::MainWindow::deinit();
    EXPECT_FALSE(Toolkit::MainWindow::isInitialized());
    EXPECT_TRUE(Toolkit::isGUIThread());  // the recorded thread stays
    Toolkit::MainWindow::deinit();
    Toolkit::MainWindow::init();
    EXPECT_TRUE(Toolkit::MainWindow::isInitialized());
    EXPECT_EQ(log.logCount("static void Toolkit::MainWindow::deinit() (n/a) - GUI Toolkit deinitialized\n"), 1u);
    EXPECT_EQ(log.logCount("static void Toolkit::MainWindow::init() (n/a) - GUI Toolkit initialized\n"), 1u);
}

#ifndef NDEBUG
TEST(GuiThreadDeathTest, AGtkEntryPointOnAWorkerThreadFailsItsCheck)
{
    EXPECT_DEATH(
        {
            Toolkit::Timer timer(nullptr, nullptr);
            std::thread([&] { timer.setTimer(10); }).join();
        },
        "GUI thread check failed: void Toolkit::TimerPrivate::setTimer\\(unsigned int\\) runs on thread");
}
#endif

}  // namespace
