// The GTK half of V2ORMouseCursor: fixed metrics, as the pointer's real image is not read.
#pragma once

class V2ORMouseCursorPrivate {
public:
    int getHotspotX() const { return 0; }
    int getHotspotY() const { return 0; }
    int getWidth() const { return 20; }
    int getHeight() const { return 20; }
};
