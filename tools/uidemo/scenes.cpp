#include "scenes.h"

namespace uidemo {

std::span<const Scene> Scenes()
{
    static const Scene scenes[] = {
        {"draw", "text flags, framed rectangles and every image kind in colour and grey at alpha 255 and 128",
         1000, 740, BuildDrawScene},
        {"windows", "a child window, a popup above it, a right-anchored and a sliding popup, with their events", 700,
         500, BuildWindowsScene},
        {"yesno", "the yes/no question, answered from the main loop (commands: ask, drop)", 300, 200,
         BuildYesNoScene},
    };
    return scenes;
}

}  // namespace uidemo
