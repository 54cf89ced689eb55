/*
 * Gives the GTK widget of the area's main window, or null while either layer is missing.
 */
#include "plugin/browser_plugin_area.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/windows/main_window.h"

BrowserPluginArea::operator GtkWidget*() const
{
    if (!m_pMainWindow || !m_pMainWindow->get())
        return nullptr;
    return m_pMainWindow->get()->getWindow();
}
