/*
 * Forwards each call to the CPngImagePrivate it owns, converting a rectangle to position and size
 * where needed, and deletes that half on destruction. Every drawing, measuring and greying step
 * happens in the half.
 */
#include "widgets/png_image.h"

#include "widgets/gtk/png_image_private.h"

CPngImage::CPngImage(unsigned id) : m_pImpl(new CPngImagePrivate(id))
{
}

CPngImage::CPngImage(unsigned id, V2ORDevice*) : m_pImpl(new CPngImagePrivate(id))
{
}

CPngImage::CPngImage(CPngImagePrivate* impl) : m_pImpl(impl)
{
}

CPngImage::~CPngImage()
{
    // The half is owned whichever constructor made it, including one handed in.
    delete m_pImpl;
}

int CPngImage::GetWidth() const
{
    return m_pImpl->GetWidth();
}

int CPngImage::GetHeight() const
{
    return m_pImpl->GetHeight();
}

void CPngImage::AlphaBlend(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha)
{
    m_pImpl->AlphaBlend(device, x, y, width, height, alpha);
}

void CPngImage::AlphaBlend(V2ORDevice* device, V2OR::Rect rect, unsigned char alpha)
{
    // A rect of {10, 20, 110, 70} blends at (10, 20) with size 100 x 50.
    m_pImpl->AlphaBlend(device, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, alpha);
}

void CPngImage::AlphaBlendCrop(V2ORDevice* device, int x, int y, int width, int height, unsigned char alpha)
{
    m_pImpl->AlphaBlendCrop(device, x, y, width, height, alpha);
}

void CPngImage::StretchBlt(V2ORDevice* device, int x, int y, int width, int height)
{
    m_pImpl->StretchBlt(device, x, y, width, height);
}

void CPngImage::AlphaBlend(V2ORDevice* device, int x, int y, unsigned char alpha)
{
    m_pImpl->AlphaBlend(device, x, y, alpha);
}

void CPngImage::MakeGrayScale()
{
    m_pImpl->MakeGrayScale();
}
