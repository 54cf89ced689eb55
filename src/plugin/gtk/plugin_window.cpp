#include "plugin/plugin_window.h"

#include <memory>

#include "toolkit/gtk/window_private.h"
#include "toolkit/window.h"

Toolkit::Window* NewPluginWindow()
{
    auto half = std::make_unique<Toolkit::WindowPrivate>(nullptr);
    auto* window = new Toolkit::Window(half.get());
    half.release();  // the window owns its half now
    return window;
}
