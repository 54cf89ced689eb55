/*
 * Backs KM_ASSERT_GUI_THREAD: MainWindow decides which thread is the GUI thread, and a failed
 * check prints the place and thread to stderr, then aborts.
 */
#include "toolkit/gui_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "toolkit/windows/main_window.h"

namespace Toolkit {

bool isGUIThread()
{
    return MainWindow::isGUIThread();
}

void guiThreadCheckFailed(const char* function, const char* file, int line)
{
    std::fprintf(stderr, "GUI thread check failed: %s runs on thread %ld, not on the GUI thread (%s, line %d)\n",
                 function, static_cast<long>(pthread_self()), file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Toolkit
