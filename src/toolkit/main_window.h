// Toolkit::MainWindow, the plug-in's drawing area in the page. Its class-wide part
// records the GUI thread: the plug-in's initialisation calls init on the browser's main
// thread (after Log::init), and from then on that thread is the one on which GTK work,
// listener handlers and toolkit messages run (see toolkit/gui_thread.h).
#pragma once

#include <pthread.h>

#include <atomic>

namespace Toolkit {

class MainWindow {
public:
    // Once per process until deinit: records the calling thread as the GUI thread and
    // logs "GUI Toolkit initialized"; a second call does nothing.
    static void init();
    // When initialised: logs "GUI Toolkit deinitialized"; the recorded thread stays.
    static void deinit();
    static bool isInitialized() { return m_isInitialized.load(); }
    // The recorded GUI thread (0 before the first init); any thread may ask.
    static pthread_t getGUIThread();
    // Whether the calling thread is the recorded GUI thread (never before init).
    static bool isGUIThread();

private:
    static std::atomic<bool> m_isInitialized;
};

}  // namespace Toolkit
