// The GTK side of an instance's windows, made and ended where GTK is known.
#pragma once

namespace Toolkit {
class MainWindow;
class Window;
}  // namespace Toolkit

// The plug-in window: a toolkit window on a GTK half of its own.
Toolkit::Window* NewPluginWindow();
// Deletes the main window and, when it was plugged into a socket of the browser's
// process, the plug it made there: the browser's socket is left empty, as after a plug-in
// of another process went (GTK 2 complains when a socket goes with a plug of its own
// process still in it).
void DeleteMainWindow(Toolkit::MainWindow* mainWindow);
