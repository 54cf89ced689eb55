// An instance's plug-in window: a toolkit window on a GTK half of its own, made where
// GTK is known.
#pragma once

namespace Toolkit {
class Window;
}

Toolkit::Window* NewPluginWindow();
