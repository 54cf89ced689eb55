#include "scenes.h"

namespace uidemo {

std::span<const Scene> Scenes()
{
    static const Scene scenes[] = {
        {"draw", "text flags, framed rectangles and every image kind in colour and grey at alpha 255 and 128",
         1000, 740, BuildDrawScene},
    };
    return scenes;
}

}  // namespace uidemo
