// Toolkit::Keyboard::keyCodesDown: which keys are down as the X server has it now.
#include "toolkit/keyboard.h"

#include <gdk/gdk.h>

#include "toolkit/gui_thread.h"
#include "toolkit/gtk/gdk_x11.h"

namespace Toolkit {

std::bitset<256> Keyboard::keyCodesDown()
{
    KM_ASSERT_GUI_THREAD();
    std::bitset<256> down;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return down;
    char keys[32] = {};
    XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), keys);
    for (size_t code = 0; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8)))
            down.set(code);
    }
    return down;
}

}  // namespace Toolkit
