#include "plugin/browser_plugin_area.h"

#include "plugin/gen_moz_plugin.h"
#include "toolkit/rect.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/windows/window.h"

void BrowserPluginArea::SetWindow(Toolkit::MainWindow* mainWindow, GenMozPlugin* plugin)
{
    m_pMainWindow = mainWindow;
    if (plugin)
        m_pPlugin = plugin;
}

void BrowserPluginArea::GetClientRect(Toolkit::Rect* rect) const
{
    *rect = Toolkit::Rect{};
    if (m_pPlugin && m_pPlugin->getWindow())
        m_pPlugin->getWindow()->getRect(rect);
    // The plug-in window has no widget of its own: the area is the main window's content.
    if (rect->isEmpty() && m_pMainWindow && m_pMainWindow->isCreated())
        *rect = Toolkit::Rect{0, 0, m_pMainWindow->getWidth(), m_pMainWindow->getHeight()};
}
