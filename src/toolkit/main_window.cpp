/*
 * Guards the GTK half's one-time setup and teardown with a process-wide flag and passes the
 * GUI-thread questions straight to it.
 */
#include "toolkit/main_window.h"

#include "toolkit/gtk/main_window_private.h"
#include "toolkit/log.h"

namespace Toolkit {

std::atomic<bool> MainWindow::m_isInitialized{false};

void MainWindow::init()
{
    if (m_isInitialized.load())
        return;
    MainWindowPrivate::init();
    TK_LOG_STATIC("GUI Toolkit initialized\n");
    // Stored last, so isInitialized reports true only after the GTK half has finished its setup.
    m_isInitialized.store(true);
}

void MainWindow::deinit()
{
    if (!m_isInitialized.load())
        return;
    MainWindowPrivate::deinit();
    TK_LOG_STATIC("GUI Toolkit deinitialized\n");
    m_isInitialized.store(false);
}

pthread_t MainWindow::getGUIThread()
{
    return MainWindowPrivate::getGUIThread();
}

bool MainWindow::isGUIThread()
{
    return MainWindowPrivate::isGUIThread();
}

}  // namespace Toolkit
