/*
 * Builds the plug-in window and tears down the main window on the GTK side, handling the XEmbed
 * plug widget itself.
 */
#include "plugin/plugin_window.h"

#include <memory>

#include "toolkit/gtk/main_window_private.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/windows/window.h"

Toolkit::Window* NewPluginWindow()
{
    auto half = std::make_unique<Toolkit::WindowPrivate>(nullptr);
    auto* window = new Toolkit::Window(half.get());
    half.release();  // the window owns its half now
    return window;
}

void DeleteMainWindow(Toolkit::MainWindow* mainWindow)
{
    if (!mainWindow)
        return;
    Toolkit::MainWindowPrivate* gtk = mainWindow->get();
    GtkWidget* plug = gtk->isXEmbed() ? gtk->getEmbeddedWindow() : nullptr;
    // The extra reference keeps the plug alive through delete mainWindow, so gtk_widget_destroy
    // below acts on a live widget.
    if (plug)
        g_object_ref(plug);
    delete mainWindow;
    if (plug) {
        gtk_widget_destroy(plug);
        g_object_unref(plug);
    }
}
