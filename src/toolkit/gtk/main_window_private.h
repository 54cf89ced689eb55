// Toolkit::MainWindowPrivate, the GTK half of the main window. Its class-wide part keeps
// the GUI thread that MainWindow::init records.
#pragma once

#include <pthread.h>

#include <atomic>

namespace Toolkit {

class MainWindowPrivate {
public:
    static void init();
    static void deinit();
    static pthread_t getGUIThread() { return guiThread.load(); }
    static bool isGUIThread();

private:
    static std::atomic<pthread_t> guiThread;
    static std::atomic<bool> s_guiThreadRecorded;
};

}  // namespace Toolkit
