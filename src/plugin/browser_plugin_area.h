// BrowserPluginArea: the plug-in area as the controller sees it, the window of its
// session: the instance's main window (whose GTK container is the parent of every window
// the controller makes) and the plug-in window whose rectangle is the area's client
// rectangle. The remote-control instance binds it to itself and its main window.
// GUI thread.
#pragma once

#include "base/cpoint.h"

class GenMozPlugin;
typedef struct _GtkWidget GtkWidget;

namespace Toolkit {
class MainWindow;
struct Rect;
}  // namespace Toolkit

class BrowserPluginArea {
public:
    // Keeps the main window, and the plug-in unless it is null.
    void SetWindow(Toolkit::MainWindow* mainWindow, GenMozPlugin* plugin);
    // The plug-in window's rectangle, or, while it has none, the main window's content;
    // empty before the area is bound.
    void GetClientRect(Toolkit::Rect* rect) const;
    bool BrowserWindowIsMaximized() const { return true; }
    CPoint GetTopLeftPoint() const { return CPoint(0, 0); }
    Toolkit::MainWindow* GetWindow() const { return m_pMainWindow; }
    // The main window's GTK container of child windows (gtk/browser_plugin_area_widget.cpp);
    // null before the area is bound.
    operator GtkWidget*() const;

    GenMozPlugin* GetPlugin() const { return m_pPlugin; }

private:
    GenMozPlugin* m_pPlugin = nullptr;
    Toolkit::MainWindow* m_pMainWindow = nullptr;
};
