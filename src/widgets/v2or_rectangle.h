// V2ORRectangle, a filled rectangle with a border, built once as RGBA pixels and drawn
// with its alpha composited onto the device: a fill of alpha 0 leaves what lies under it
// visible. Its half V2ORRectanglePrivate holds the pixels. GUI thread only.
#pragma once

#include "widgets/v2or_types.h"

class V2ORDevice;
class V2ORRectanglePrivate;

class V2ORRectangle {
public:
    // Pixels in the border (the outer `border` columns and rows on every side) take the
    // border colour, the others the fill colour. A width or height below 1 gives a
    // rectangle that draws nothing.
    V2ORRectangle(int width, int height, int border, V2ORColor borderColour, V2ORColor fillColour);
    virtual ~V2ORRectangle();
    V2ORRectangle(const V2ORRectangle&) = delete;
    V2ORRectangle& operator=(const V2ORRectangle&) = delete;

    // Draws at (x, y) and asks for the repaint of its area; alpha and flag are not used.
    void Draw(V2ORDevice* device, int x, int y, unsigned char alpha, bool flag);
    // Paints one column of the stored pixels in the border colour (shown at the next
    // Draw); a column outside the rectangle changes nothing.
    void DrawVerticalLineAt(int column);
    V2ORRectanglePrivate* getImpl() const { return m_pImpl; }

private:
    V2ORRectanglePrivate* m_pImpl;
};
