/*
 * Builds one Pango description, Tahoma at pixelSize device pixels as an absolute size, bold only
 * when bold is exactly 1 and normal for any other value; the destructor frees it.
 */
#include "widgets/gtk/v2or_font_private.h"

V2ORFontPrivate::V2ORFontPrivate(int pixelSize, int bold) : m_pDescription(pango_font_description_new())
{
    pango_font_description_set_family(m_pDescription, "Tahoma");
    pango_font_description_set_absolute_size(m_pDescription, static_cast<double>(pixelSize) * PANGO_SCALE);
    pango_font_description_set_weight(m_pDescription, bold == 1 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
}

V2ORFontPrivate::~V2ORFontPrivate()
{
    pango_font_description_free(m_pDescription);
}
