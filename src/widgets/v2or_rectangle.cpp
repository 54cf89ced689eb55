/*
 * Forwards construction, drawing and column painting to V2ORRectanglePrivate, which it creates in
 * its constructor and deletes in its destructor.
 */
#include "widgets/v2or_rectangle.h"

#include "widgets/gtk/v2or_rectangle_private.h"

V2ORRectangle::V2ORRectangle(int width, int height, int border, V2ORColor borderColour, V2ORColor fillColour)
    : m_pImpl(new V2ORRectanglePrivate(width, height, border, borderColour, fillColour))
{
}

V2ORRectangle::~V2ORRectangle()
{
    delete m_pImpl;
}

void V2ORRectangle::Draw(V2ORDevice* device, int x, int y, unsigned char, bool)
{
    // The alpha and flag arguments are dropped here.
    m_pImpl->Draw(device, x, y);
}

void V2ORRectangle::DrawVerticalLineAt(int column)
{
    m_pImpl->DrawVerticalLineAt(column);
}
