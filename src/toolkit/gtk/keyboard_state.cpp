// Toolkit::Keyboard::keysDown: the keyboard's state as the X server has it now, through
// the key table.
#include "toolkit/keyboard.h"

#include <gdk/gdk.h>

#include "toolkit/gtk/keyboard_private.h"
#include "toolkit/gui_thread.h"

#include <X11/XKBlib.h>

#include "toolkit/gtk/gdk_x11.h"

namespace Toolkit {

std::bitset<256> Keyboard::keysDown()
{
    KM_ASSERT_GUI_THREAD();
    std::bitset<256> down;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return down;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    char keys[32] = {};
    XQueryKeymap(x, keys);
    for (int code = 8; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        const KeySym keysym = XkbKeycodeToKeysym(x, static_cast<KeyCode>(code), 0, 0);
        if (const unsigned int vk = KeyboardPrivate::lookup(static_cast<unsigned int>(keysym)))
            down.set(vk & 0xFF);
    }
    return down;
}

}  // namespace Toolkit
