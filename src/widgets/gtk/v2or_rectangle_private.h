// V2ORRectanglePrivate, the GDK half of V2ORRectangle: the finished rectangle as an RGBA
// pixbuf (null for a rectangle of no area) and its colours. GUI thread only.
#pragma once

#include <gdk/gdk.h>

#include "widgets/v2or_types.h"

class V2ORDevice;

class V2ORRectanglePrivate {
public:
    V2ORRectanglePrivate(int width, int height, int border, V2ORColor borderColour, V2ORColor fillColour);
    ~V2ORRectanglePrivate();
    V2ORRectanglePrivate(const V2ORRectanglePrivate&) = delete;
    V2ORRectanglePrivate& operator=(const V2ORRectanglePrivate&) = delete;

    void Draw(V2ORDevice* device, int x, int y);
    void DrawVerticalLineAt(int column);
    GdkPixbuf* pixbuf() const { return m_pPixbuf; }
    V2ORColor borderColour() const { return m_borderColour; }
    V2ORColor fillColour() const { return m_fillColour; }
    int border() const { return m_nBorder; }

private:
    V2ORColor m_borderColour;
    V2ORColor m_fillColour;
    GdkPixbuf* m_pPixbuf = nullptr;
    int m_nBorder;
};
