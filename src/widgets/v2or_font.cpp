/*
 * Owns its Pango half for its whole life; get asserts that the half exists.
 */
#include "widgets/v2or_font.h"

#include <cassert>

#include "widgets/gtk/v2or_font_private.h"

V2ORFont::V2ORFont(int pixelSize, int bold) : m_pImpl(new V2ORFontPrivate(pixelSize, bold))
{
}

V2ORFont::~V2ORFont()
{
    delete m_pImpl;
}

V2ORFontPrivate* V2ORFont::get() const
{
    assert(m_pImpl);
    return m_pImpl;
}
