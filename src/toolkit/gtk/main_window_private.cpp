#include "toolkit/gtk/main_window_private.h"

#include "toolkit/log.h"

namespace Toolkit {

std::atomic<pthread_t> MainWindowPrivate::guiThread{0};
std::atomic<bool> MainWindowPrivate::s_guiThreadRecorded{false};

void MainWindowPrivate::init()
{
    TK_TRACE_STATIC();
    guiThread.store(pthread_self());
    s_guiThreadRecorded.store(true);
}

void MainWindowPrivate::deinit()
{
    TK_TRACE_STATIC();
}

bool MainWindowPrivate::isGUIThread()
{
    return s_guiThreadRecorded.load() && pthread_equal(guiThread.load(), pthread_self());
}

}  // namespace Toolkit
