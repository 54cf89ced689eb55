/*
 * Front half of the main window. The class-wide init and deinit guard a process flag around the
 * GTK half's setup, and every per-window call goes to the MainWindowPrivate it owns. It keeps the
 * child window list, setting each child's link on add and clearing it on remove or destruction. It
 * passes the create, resize and destroy events to the registered listeners by walking a snapshot
 * of the list.
 */
#include "toolkit/windows/main_window.h"

#include <algorithm>

#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/message_listener.h"
#include "toolkit/windows/window.h"

namespace Toolkit {

std::atomic<bool> MainWindow::m_isInitialized{false};

void MainWindow::init()
{
    // The flag is set only after the GTK half's init returns, so isInitialized stays false while
    // that init runs.
    if (m_isInitialized.load())
        return;
    MainWindowPrivate::init();
    TK_LOG_STATIC("GUI Toolkit initialized\n");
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

bool MainWindow::hasDisplay()
{
    return MainWindowPrivate::hasDisplay();
}

MainWindow::MainWindow() : m_pImpl(new MainWindowPrivate(this))
{
}

MainWindow::~MainWindow()
{
    // Listeners hear onDestroyMainWindow first, while the children are still linked and the GTK
    // half still exists.
    onDestroy();
    // The children outlive the main window. Clearing each link stops their destructors from
    // calling removeWindow on this deleted object.
    for (Window* window : m_windows)
        window->clearMainWindow();
    m_windows.clear();
    // The owned half is deleted last, after the listener handlers above have run.
    delete m_pImpl;
}

void MainWindow::create(void* handle, int x, int y, int width, int height)
{
    // m_handle serves as the created marker. A repeated create keeps the first handle and ignores
    // x, y and the new handle.
    if (isCreated()) {
        TK_LOG("ERROR: already created, forcing a resize instead\n");
        resize(width, height);
        return;
    }
    m_pImpl->create(handle, x, y, width, height);
    // Stored only after the GTK half's create returns, so a listener hearing onCreate during that
    // call still sees isCreated as false.
    m_handle = handle;
}

void MainWindow::resize(int width, int height)
{
    m_pImpl->resize(width, height);
}

int MainWindow::getWidth() const
{
    return m_pImpl->getWidth();
}

int MainWindow::getHeight() const
{
    return m_pImpl->getHeight();
}

bool MainWindow::isVisible() const
{
    return m_pImpl->isVisible();
}

void MainWindow::setFullscreen(bool fullscreen)
{
    TK_TRACE();
    m_pImpl->setFullscreen(fullscreen);
}

void MainWindow::setBackgroundColor(const Color& color)
{
    m_pImpl->setBackgroundColor(color);
}

void MainWindow::setBackgroundColor(uint32_t colorref)
{
    setBackgroundColor(Color::fromColorref(colorref));
}

void MainWindow::addWindow(Window* window)
{
    // There is no duplicate check: adding the same window twice gives two entries, and
    // removeWindow takes out only the first.
    m_windows.push_back(window);
    window->setMainWindow(this);
}

void MainWindow::removeWindow(Window* window)
{
    auto found = std::find(m_windows.begin(), m_windows.end(), window);
    if (found == m_windows.end())
        return;
    window->clearMainWindow();
    m_windows.erase(found);
}

void MainWindow::registerListener(MessageListener* listener, bool atFront)
{
    // The listener list is read and changed only on the GUI thread.
    KM_ASSERT_GUI_THREAD();
    TK_LOG("registering %p\n", static_cast<void*>(listener));
    m_listeners.add(listener, atFront);
}

void MainWindow::removeListener(MessageListener* listener)
{
    KM_ASSERT_GUI_THREAD();
    TK_LOG("removing %p\n", static_cast<void*>(listener));
    m_listeners.remove(listener);
}

// The handlers run over a copy of the list, and a listener that an earlier handler
// removed (and may have deleted) is skipped: walking the list itself while handlers change
// it would step through freed entries.
void MainWindow::onCreate(int width, int height)
{
    TK_LOG("(%d, %d)\n", width, height);
    // The snapshot is taken once, so a listener that a handler registers during the walk does not
    // hear this event.
    for (MessageListener* listener : m_listeners.snapshot()) {
        if (!m_listeners.contains(listener))
            continue;
        TK_LOG("calling onCreateMainWindow listener\n");
        listener->onCreateMainWindow(this, width, height);
    }
}

void MainWindow::onResize(int x, int y, int width, int height)
{
    for (MessageListener* listener : m_listeners.snapshot()) {
        if (!m_listeners.contains(listener))
            continue;
        TK_LOG("calling onResizeMainWindow listener\n");
        // The final argument is always false from this caller.
        listener->onResizeMainWindow(x, y, width, height, false);
    }
}

void MainWindow::onDestroy()
{
    for (MessageListener* listener : m_listeners.snapshot()) {
        if (!m_listeners.contains(listener))
            continue;
        TK_LOG("calling onDestroyMainWindow listener\n");
        listener->onDestroyMainWindow();
    }
}

}  // namespace Toolkit
