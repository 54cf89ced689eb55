/*
 * Forwards each V2ORTextImage call to its V2ORTextImagePrivate, which it creates at construction
 * and deletes at destruction; the public class holds no other state. Both constructors build the
 * same private half from the font, text, box, flags and colour. The static measurers go straight
 * to the private class's measurers, so they need no instance.
 */
#include "widgets/v2or_text_image.h"

#include "widgets/gtk/v2or_text_image_private.h"

// The device and length are dropped; the colour keeps its low 32 bits as a V2ORColor.
V2ORTextImage::V2ORTextImage(V2ORDevice*, V2ORFont* font, const wchar_t* text, int, int boxWidth, int boxHeight,
                             V2OR::TextFlags flags, unsigned long colour)
    : m_pImpl(new V2ORTextImagePrivate(font, text, boxWidth, boxHeight, flags, static_cast<V2ORColor>(colour)))
{
}

V2ORTextImage::V2ORTextImage(V2ORFont* font, const wchar_t* text, int, int boxWidth, int boxHeight,
                             V2OR::TextFlags flags, unsigned long colour)
    : m_pImpl(new V2ORTextImagePrivate(font, text, boxWidth, boxHeight, flags, static_cast<V2ORColor>(colour)))
{
}

V2ORTextImage::~V2ORTextImage()
{
    delete m_pImpl;
}

void V2ORTextImage::Draw(V2ORDevice* device, int x, int y)
{
    m_pImpl->Draw(device, x, y);
}

int V2ORTextImage::Width() const
{
    return m_pImpl->Width();
}

int V2ORTextImage::Height() const
{
    return m_pImpl->Height();
}

int V2ORTextImage::ImgWidth() const
{
    return m_pImpl->ImgWidth();
}

int V2ORTextImage::ImgHeight() const
{
    return m_pImpl->ImgHeight();
}

V2OR::Size V2ORTextImage::CalcRequiredSize(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags)
{
    return V2ORTextImagePrivate::CalcRequiredSize(text, font, flags);
}

int V2ORTextImage::CalcRequiredHeight(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags, int width)
{
    return V2ORTextImagePrivate::CalcRequiredHeight(text, font, flags, width);
}
