// Toolkit::Window, a child window inside the plug-in's main window. A window belongs to
// at most one main window, which sets the link when the window is added (before it is
// created) and clears it when the window is removed or the main window goes away.
#pragma once

namespace Toolkit {

class MainWindow;

class Window {
public:
    Window() = default;
    // Leaves its main window.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    MainWindow* getMainWindow() const { return m_pMainWindow; }
    // Set and cleared by the main window only (MainWindow::addWindow, removeWindow).
    void setMainWindow(MainWindow* mainWindow) { m_pMainWindow = mainWindow; }
    void clearMainWindow() { m_pMainWindow = nullptr; }

private:
    MainWindow* m_pMainWindow = nullptr;
};

}  // namespace Toolkit
