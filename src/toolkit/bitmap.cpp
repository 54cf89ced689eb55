/*
 * Forwards every Bitmap call to its BitmapPrivate, which each constructor allocates and the
 * destructor deletes. The public class keeps no other state, so all behaviour, including that of a
 * bitmap without a buffer, comes from BitmapPrivate.
 */
#include "toolkit/bitmap.h"

#include "toolkit/gtk/bitmap_private.h"

namespace Toolkit {

Bitmap::Bitmap(int width, int height, int bpp) : m_pImpl(new BitmapPrivate(width, height, bpp))
{
}

// BitmapPrivate turns Rgb into 24 bpp and the other two formats into 32, then marks Xrgb
// separately.
Bitmap::Bitmap(int width, int height, PixelFormat format) : m_pImpl(new BitmapPrivate(width, height, format))
{
}

Bitmap::Bitmap(const char* const* xpm) : m_pImpl(new BitmapPrivate(xpm))
{
}

Bitmap::Bitmap(int id) : m_pImpl(new BitmapPrivate(id))
{
}

Bitmap::~Bitmap()
{
    delete m_pImpl;
}

unsigned char* Bitmap::getPointer()
{
    return m_pImpl->getPointer();
}

void Bitmap::getRect(Rect* rect) const
{
    m_pImpl->getRect(rect);
}

Color Bitmap::getPixel(int x, int y) const
{
    return m_pImpl->getPixel(x, y);
}

PixelFormat Bitmap::getFormat() const
{
    return m_pImpl->getFormat();
}

int Bitmap::getBytesPerPixel() const
{
    return m_pImpl->getBytesPerPixel();
}

int Bitmap::getBytesPerLine() const
{
    return m_pImpl->getBytesPerLine();
}

void Bitmap::addAlphaChannel()
{
    m_pImpl->addAlphaChannel();
}

int Bitmap::getWidth() const
{
    return m_pImpl->getWidth();
}

int Bitmap::getHeight() const
{
    return m_pImpl->getHeight();
}

}  // namespace Toolkit
